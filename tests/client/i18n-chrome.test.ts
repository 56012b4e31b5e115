import { afterEach, describe, expect, it } from "vitest";

import "../../assets/i18n/runtime";
import { desktopI18n } from "../../client/core/i18n";
import { localizeDesktopChrome } from "../../client/ui/localize-chrome";

// A rendered page in miniature: fixed texts, user content in protected
// elements that happens to equal fixed texts, and a composed notice.
const PAGE = `
  <header><button aria-label="关闭提示" title="">
    快速调用
  </button></header>
  <section>
    <h2 class="resource-title">快速调用</h2>
    <p class="detail-description"><span>暂无说明</span></p>
    <div class="resource-sub">个人</div>
    <pre>复制</pre><code>复制</code>
    <textarea placeholder="输入 客户名称">复制</textarea>
    <div class="fixed-endpoint">重新同步</div>
    <div class="member-row"><strong>管理员</strong><small>成员</small><span>成员</span></div>
    <label>变量<input placeholder="输入 客户名称" title="刷新"></label>
    <p>请先登录：network down</p>
    <p><span>需要填写 </span><b>3</b><span> 项</span></p>
  </section>`;

function renderPage(): HTMLElement {
  const root = document.createElement("main");
  root.innerHTML = PAGE;
  return root;
}

const text = (root: Element, selector: string) => root.querySelector(selector)?.textContent;

describe("localizeDesktopChrome", () => {
  afterEach(() => {
    desktopI18n.setLocale("zh-CN");
  });

  it("leaves the page untouched in Chinese", () => {
    desktopI18n.setLocale("zh-CN");
    const root = renderPage();
    localizeDesktopChrome(root);
    expect(root.innerHTML).toBe(PAGE);
  });

  it("does nothing without a root", () => {
    desktopI18n.setLocale("en-US");
    expect(() => localizeDesktopChrome(null)).not.toThrow();
  });

  it("translates whole fixed texts in English and keeps their surrounding white space", () => {
    desktopI18n.setLocale("en-US");
    const root = renderPage();
    localizeDesktopChrome(root);
    expect(text(root, "header button")).toBe("\n    Quick access\n  ");
    expect(text(root, "label")).toBe("Variables");
    expect(text(root, ".member-row span")).toBe("Member");
    expect([...root.querySelectorAll("p:last-child span")].map((span) => span.textContent)).toEqual(["Fill in ", " fields"]);
    // A fixed text joined with a service message has no entry of its own.
    expect(text(root, "p:nth-last-child(2)")).toBe("请先登录：network down");
  });

  it("never rewrites protected content, however it is nested", () => {
    desktopI18n.setLocale("en-US");
    const root = renderPage();
    localizeDesktopChrome(root);
    expect(text(root, ".resource-title")).toBe("快速调用");
    expect(text(root, ".detail-description span")).toBe("暂无说明");
    expect(text(root, ".resource-sub")).toBe("个人");
    expect(text(root, "pre")).toBe("复制");
    expect(text(root, "code")).toBe("复制");
    expect(root.querySelector("textarea")?.value).toBe("复制");
    expect(text(root, ".fixed-endpoint")).toBe("重新同步");
    expect(text(root, ".member-row strong")).toBe("管理员");
    expect(text(root, ".member-row small")).toBe("成员");
  });

  it("translates placeholder, aria-label and title attributes, inside protected content too", () => {
    desktopI18n.setLocale("en-US");
    const root = renderPage();
    localizeDesktopChrome(root);
    const button = root.querySelector("header button");
    expect(button?.getAttribute("aria-label")).toBe("Dismiss notice");
    expect(button?.getAttribute("title")).toBe("");
    expect(root.querySelector("textarea")?.getAttribute("placeholder")).toBe("Enter 客户名称");
    const input = root.querySelector("input");
    expect(input?.getAttribute("placeholder")).toBe("Enter 客户名称");
    expect(input?.getAttribute("title")).toBe("Refresh");
  });
});
