import { describe, expect, it } from "vitest";

import { escapeHtml, html, preformatted } from "../../client/ui/markup";
import { commandKeyCap } from "../../client/ui/resource-parts";

describe("markup", () => {
  it("escapes the five characters of every interpolated text, inside text and attributes", () => {
    const hostile = `<img src=x onerror="alert('x')">&`;
    const markup = html`<p title="${hostile}">${hostile}</p>`;
    expect(markup.text).toBe(
      '<p title="&lt;img src=x onerror=&quot;alert(&#39;x&#39;)&quot;&gt;&amp;">&lt;img src=x onerror=&quot;alert(&#39;x&#39;)&quot;&gt;&amp;</p>',
    );
    const element = document.createElement("div");
    element.innerHTML = markup.text;
    expect(element.querySelector("img")).toBeNull();
    expect(element.querySelector("p")!.title).toBe(hostile);
    expect(element.textContent).toBe(hostile);
  });

  it("keeps nested markup, draws lists item by item and draws nothing for false, null and undefined", () => {
    const rows = ["a<b", "c"].map((text) => html`<li>${text}</li>`);
    expect(html`<ul>${rows}</ul>${false}${null}${undefined}${0}`.text).toBe("<ul><li>a&lt;b</li><li>c</li></ul>0");
  });

  it("escapes a text that merely looks like markup", () => {
    expect(escapeHtml("<b>")).toBe("&lt;b&gt;");
    expect(html`${"<b>x</b>"}`.text).toBe("&lt;b&gt;x&lt;/b&gt;");
  });

  it("keeps the first line feed of preformatted text through the parser", () => {
    const element = document.createElement("div");
    element.innerHTML = html`<pre>${preformatted("\n\nfirst")}</pre><textarea>${preformatted("\nsecond")}</textarea>`.text;
    expect(element.querySelector("pre")!.textContent).toBe("\n\nfirst");
    expect(element.querySelector("textarea")!.value).toBe("\nsecond");
  });
});

describe("key hints", () => {
  it.each([
    ["linux", "Ctrl K"],
    ["windows", "Ctrl K"],
    ["macos", "⌘ K"],
  ] as const)("name the command key as %s does", (platform, shown) => {
    expect(commandKeyCap("K", platform).text).toBe(`<kbd class="key-cap">${shown}</kbd>`);
  });
});
