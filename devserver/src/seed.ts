// Demo data for trying the app: a verified account with personal items, a
// teammate, and a Team with published items. Seeding twice changes nothing.
import { isoTime, type App } from "./app.js";
import { recordAudit } from "./audit.js";
import { transact } from "./changes.js";
import { createPlaybook, workspaceOf, type PlaybookContent } from "./library.js";
import { createTeamWorkspace } from "./team-lifecycle.js";
import { hashPassword } from "./security.js";
import { createUser, findUserByEmail, personalWorkspaceId } from "./users.js";

export const DEMO_EMAIL = "demo@lumeno.test";
export const TEAMMATE_EMAIL = "teammate@lumeno.test";

const PERSONAL_ITEMS: PlaybookContent[] = [
  {
    kind: "prompt",
    title: "产品更新公告",
    description: "把更新要点写成一段面向用户的公告。",
    body: "请把下面的更新要点写成一段面向用户的公告，语气友好、不超过 200 字：\n\n{{更新要点}}",
    variables: [{ name: "更新要点", type: "text", required: false }],
    tags: ["写作"],
  },
  {
    kind: "content_skill",
    title: "Pull request self-check",
    description: "Go through a checklist before asking for review.",
    body: "Check this change before review:\n1. Does the title say what changes and why?\n2. Are there tests for the new behaviour?\n3. Is anything left over from debugging?\n\nChange summary: {{summary}}",
    variables: [{ name: "summary", type: "text", required: false }],
    tags: ["编程"],
  },
];

const TEAM_ITEMS: PlaybookContent[] = [
  {
    kind: "prompt",
    title: "品牌语气改写",
    description: "按团队的品牌语气改写一段文案。",
    body: "请按我们的品牌语气（清楚、温和、不用夸张词）改写下面的文案：\n\n{{原文}}",
    variables: [{ name: "原文", type: "text", required: false }],
    tags: ["写作", "润色"],
  },
  {
    kind: "content_skill",
    title: "发布前检查清单",
    description: "每次发布前逐项确认。",
    body: "发布前请逐项确认：\n1. 更新说明已写好；\n2. 回滚方案已确认；\n3. 监控告警已打开。\n\n版本：{{版本号}}",
    variables: [{ name: "版本号", type: "text", required: false }],
    tags: ["检查"],
  },
];

export async function seedDemoData(app: App, password: string): Promise<boolean> {
  if (findUserByEmail(app, DEMO_EMAIL)) return false;
  const passwordHash = await hashPassword(password);
  transact(app, undefined, (changes) => {
    const verifiedAt = isoTime(app);
    const demo = createUser(app, {
      email: DEMO_EMAIL,
      displayName: "演示用户",
      passwordHash,
      accountState: "registered",
      emailVerifiedAt: verifiedAt,
    });
    const teammate = createUser(app, {
      email: TEAMMATE_EMAIL,
      displayName: "Teammate",
      passwordHash,
      accountState: "registered",
      emailVerifiedAt: verifiedAt,
    });
    const personal = workspaceOf(app, personalWorkspaceId(app, demo.id));
    for (const content of PERSONAL_ITEMS)
      createPlaybook(app, changes, { workspace: personal, content, actorId: demo.id });

    const teamId = createTeamWorkspace(app, demo.id, "演示团队");
    app.db
      .prepare("INSERT INTO memberships (workspace_id, user_id, role, joined_at) VALUES (?, ?, 'member', ?)")
      .run(teamId, teammate.id, verifiedAt);
    const team = workspaceOf(app, teamId);
    for (const content of TEAM_ITEMS) {
      const item = createPlaybook(app, changes, { workspace: team, content, actorId: demo.id });
      recordAudit(app, {
        workspaceId: teamId,
        actorId: demo.id,
        action: "playbook.published",
        entity: "playbook",
        entityId: item.id,
        details: { version: 1 },
      });
    }
  });
  return true;
}
