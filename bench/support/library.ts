// A personal library of a given size for the benchmarks, written straight
// into the reference service's store as if made over time through the API:
// every item a version-1 item with its change-feed event. Items read like
// real prompts of a bilingual team: a topic in Chinese or English, a
// numbered title, mixed English and Chinese body text of about a kilobyte,
// a variable or two and a tag.
import type { App } from "../../devserver/src/app";
import { transact } from "../../devserver/src/changes";
import { createPlaybook, workspaceOf, type PlaybookContent } from "../../devserver/src/library";
import { personalWorkspaceId } from "../../devserver/src/users";

const TOPICS = [
  ["weekly report", "写作"],
  ["release note", "发布"],
  ["meeting summary", "会议"],
  ["code review", "编程"],
  ["客户回复邮件", "客服"],
  ["product brief", "产品"],
  ["面试评估", "招聘"],
  ["bug triage", "编程"],
  ["周报整理", "写作"],
  ["发布说明", "发布"],
  ["会议纪要 meeting notes", "会议"],
  ["需求文档审查", "产品"],
] as const;

const PARAGRAPH =
  "Read the material below and keep what a busy reader needs: decisions, owners, dates and open questions. " +
  "Prefer short sentences and plain words; leave out greetings and repetition. 请保持语气平和，先给结论，再列出依据。\n";

export function libraryItem(n: number): PlaybookContent {
  const [topic, tag] = TOPICS[n % TOPICS.length]!;
  return {
    kind: n % 5 === 0 ? "content_skill" : "prompt",
    title: `${topic} #${n}`,
    description: `A reusable ${topic} prompt for the team's regular updates.`,
    body: `# ${topic}\n${PARAGRAPH.repeat(3)}\nAudience: {{audience}}\nMaterial:\n{{material}}\n`,
    variables: [
      { name: "audience", type: "text", required: false },
      { name: "material", type: "text", required: false },
    ],
    tags: [tag],
  };
}

// Adds `count` items to the personal workspace of `userId`, in one transaction.
export function seedLibrary(app: App, userId: string, count: number): void {
  const workspace = workspaceOf(app, personalWorkspaceId(app, userId));
  transact(app, undefined, (changes) => {
    for (let n = 0; n < count; n += 1) {
      createPlaybook(app, changes, { workspace, content: libraryItem(n), actorId: userId });
    }
  });
}
