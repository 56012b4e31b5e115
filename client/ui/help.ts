// The help view: a static guide in three steps, the service this build is
// tied to, the three ways to use an item, and where to ask for support.
import { DEFAULT_API_BASE_URL } from "../core/constants";
import { desktopI18n } from "../core/i18n";
import { html, type Interpolation, type Markup } from "./markup";
import { commandKeyCap } from "./resource-parts";

interface HelpStep {
  colour: "blue" | "purple" | "green";
  title: string;
  text: Interpolation;
  exampleLabel: string;
  example: string;
}

const STEPS: readonly HelpStep[] = [
  {
    colour: "blue",
    title: "创建内容",
    text: "先保存一段给 AI 的内容，不需要先判断它是 Prompt 还是 Skill。需要时再把用途标记为“普通指令”或“工作方法”。",
    exampleLabel: "示例",
    example: "“请把下面的想法改写成可直接使用的提示内容。”",
  },
  {
    colour: "purple",
    title: "搜索",
    // Separate text nodes around the key cap, so each part is translated.
    text: html`从 Home 点击“打开快捷搜索”，或使用 ${commandKeyCap("K")}。空搜索会显示最近使用内容。`,
    exampleLabel: "可以搜索",
    example: "名称、说明、用途和标签",
  },
  {
    colour: "green",
    title: "使用",
    text: "需要变量时先填写；不需要变量时可以直接复制。插入不会触发发送。",
    exampleLabel: "安全边界",
    example: "不会读取整页，不会自动发送，不会覆盖你的新剪贴板内容。",
  },
];

const TERMS: readonly [string, string][] = [
  ["打开并填写", "查看完整内容并填写变量。"],
  ["复制", "把内容放进剪贴板，回到目标应用手动粘贴。"],
  ["插入", "将内容写入当前输入框；正式系统插入能力需要签名发布版。"],
];

function helpStep(step: HelpStep, index: number): Markup {
  return html`<li class="help-card card">
    <span class="step-number ${step.colour}" aria-hidden="true">${index + 1}</span>
    <h2>${step.title}</h2>
    <p class="help-card-text">${step.text}</p>
    <div class="help-example">
      <span class="help-example-label">${step.exampleLabel}</span>
      <p>${step.example}</p>
    </div>
  </li>`;
}

function connectionCard(): Markup {
  return html`<div class="connection-card card">
    <div class="connection-text">
      <p class="eyebrow">统一服务端</p>
      <h2>已连接 Lumeno 服务</h2>
      <p>所有客户端固定连接同一个服务端，安装后无需在每台 Mac 单独填写地址。当前测试地址使用 HTTP，正式环境切换为 HTTPS 后客户端会随版本更新。</p>
    </div>
    <div class="connection-endpoint">
      <span class="fixed-endpoint">${DEFAULT_API_BASE_URL}</span>
      <button type="button" class="primary" data-view="templates">打开模板目录</button>
    </div>
  </div>`;
}

export function renderHelp(): Markup {
  const supportEmail = desktopI18n.t("help.supportEmail");
  return html`<section class="help-page" aria-labelledby="help-title">
    <div class="page-heading">
      <div class="heading-text">
        <p class="eyebrow">使用说明</p>
        <h1 tabindex="-1" id="help-title">三步学会 Lumeno</h1>
        <p class="page-intro">把重复的 AI 内容保存下来，之后用搜索快速找到。</p>
      </div>
      <div class="page-actions">
        <button type="button" data-view="home">← 返回首页</button>
      </div>
    </div>
    <ol class="help-steps">${STEPS.map(helpStep)}</ol>
    ${connectionCard()}
    <div class="help-terms card">
      <h2>动作怎么选？</h2>
      <dl class="help-term-list">
        ${TERMS.map(([term, meaning]) => html`<div class="help-term"><dt>${term}</dt><dd>${meaning}</dd></div>`)}
      </dl>
    </div>
    <p class="help-support"><strong>${desktopI18n.t("help.supportLabel")}</strong><a href="mailto:${supportEmail}">${supportEmail}</a></p>
    <div class="help-footer">
      <button type="button" data-action="reset-onboarding">重新查看新手引导</button>
      <small>当前开发版优先使用本机保存与复制功能。</small>
    </div>
  </section>`;
}
