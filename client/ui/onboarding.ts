// The first-run page: what the program is for, three steps, and the way to
// the first item, the samples or the home view.
import { html, type Markup } from "./markup";

interface OnboardingStep {
  colour: "blue" | "purple" | "green";
  title: string;
  text: string;
}

const STEPS: readonly OnboardingStep[] = [
  { colour: "blue", title: "保存", text: "把重复使用的 AI 内容保存下来，写一次即可反复使用。" },
  { colour: "purple", title: "找到", text: "按名称或用途搜索你的内容，最近使用的项目会排在前面。" },
  { colour: "green", title: "使用", text: "需要时填写变量，然后复制到目标应用；不会自动发送内容。" },
];

export function renderOnboarding(): Markup {
  return html`<section class="welcome-page" aria-labelledby="welcome-title">
    <div class="welcome-hero">
      <div class="welcome-text">
        <p class="eyebrow">第一次使用</p>
        <h1 tabindex="-1" id="welcome-title">把常用的 AI 工作方法，变成随时可用的工具</h1>
        <p class="welcome-intro">Lumeno 帮你保存、搜索和使用给 AI 的内容。先从一个小例子开始，不需要先学会 Prompt 或 Skill 术语。</p>
        <div class="welcome-actions">
          <button type="button" class="primary large" data-action="start-create">创建第一条内容</button>
          <button type="button" class="large" data-action="view-samples">先看示例</button>
          <button type="button" class="text-button" data-action="skip-onboarding">跳过，进入首页</button>
        </div>
      </div>
      <div class="welcome-picture" aria-hidden="true"><img src="/assets/onboarding-workflow.png" alt=""></div>
    </div>
    <ol class="welcome-steps" aria-label="使用步骤">
      ${STEPS.map(
        (step, index) => html`<li class="welcome-step card">
          <span class="step-number ${step.colour}" aria-hidden="true">${index + 1}</span>
          <h2>${step.title}</h2>
          <p>${step.text}</p>
        </li>`,
      )}
    </ol>
    <div class="welcome-explanation card">
      <span class="explanation-mark" aria-hidden="true">?</span>
      <div class="explanation-text">
        <strong>先不用区分复杂术语</strong>
        <p>这里的内容都可以复制给 AI。“普通指令”适合一次具体任务；“工作方法”适合多步骤流程或检查清单。Copy 是复制，Insert 是插入当前输入框。</p>
        <small>引导只在第一次显示，也可以从“帮助”中重新查看</small>
      </div>
    </div>
  </section>`;
}
