// The Teams view of a device-bound account: Teams need a registered account,
// so a guest is led to binding and a pending account to verifying its e-mail.
import { desktopI18n } from "../core/i18n";
import { state } from "../core/state";
import { html, type Markup } from "./markup";

interface LockedTexts {
  title: string;
  description: string;
  cardTitle: string;
  cardText: string;
  action: string;
}

function lockedTexts(): LockedTexts {
  if (state.user?.account_state === "pending") {
    return {
      title: desktopI18n.t("verification.teamTitle"),
      description: desktopI18n.t("verification.teamDescription"),
      cardTitle: desktopI18n.t("verification.teamCardTitle"),
      cardText: desktopI18n.t("verification.teamCardDescription"),
      action: desktopI18n.t("verification.teamAction"),
    };
  }
  return {
    title: "Team 协作需要账号",
    description: "Team 通过账号身份管理成员、权限、跨设备同步和操作记录。",
    cardTitle: "绑定账号后即可使用 Team",
    cardText: "你的游客内容仍保留在当前设备。绑定后可选择保留并同步内容，再创建或加入 Team、查看共享内容并与成员协作。",
    action: "绑定账号",
  };
}

export function renderGuestTeamLocked(): Markup {
  const texts = lockedTexts();
  return html`<section class="guest-team-page" aria-labelledby="guest-team-title">
    <div class="page-heading">
      <div class="heading-text">
        <p class="eyebrow">私有协作</p>
        <h1 tabindex="-1" id="guest-team-title">${texts.title}</h1>
        <p class="page-intro">${texts.description}</p>
      </div>
      <div class="page-actions"><button type="button" data-view="home">← 返回首页</button></div>
    </div>
    <div class="guest-team-card card">
      <span class="guest-team-lock" aria-hidden="true">🔒</span>
      <div class="guest-team-text">
        <h2>${texts.cardTitle}</h2>
        <p>${texts.cardText}</p>
        <div class="guest-team-actions">
          <button type="button" class="primary" data-view="bind-account">${texts.action}</button>
          <button type="button" data-view="home">继续个人使用</button>
        </div>
      </div>
    </div>
  </section>`;
}
