// Handing an item's text to another application through the host: the
// one-step insertion into the application used before, the insertion armed
// for the insertion shortcut, and the host's insertion-result event. Copying
// (the page's clipboard) is the view's; it reads the item here too.
import { hostBridge, invoke } from "../platform/host";
import { desktopI18n } from "../i18n";
import { setNotice } from "../notices";
import { renderTemplate } from "./placeholders";
import { asTask, render } from "../render";
import { errorMessage } from "../platform/request-error";
import { isRecord, type Resource } from "./resource-record";
import { recordInsertedResource } from "./resource-use";
import { getResource, isTeamResource } from "./resource-selection";
import { state } from "../state";
import { freshTeamResource } from "../teams/resource-use";

export type VariableValues = Readonly<Record<string, string>>;

// The item of `id` as it may be used now: a Team item is read again online
// first (none, after its notice, when the member may no longer use it).
export function usableResource(id: string): Promise<Resource | null> {
  const found = getResource(id);
  if (!found) return Promise.resolve(null);
  return isTeamResource(found) ? freshTeamResource(found) : Promise.resolve(found);
}

export function resourceText(item: Resource, values?: VariableValues): string {
  return values ? renderTemplate(item.body, values) : item.body;
}

// The host's refusal of the one-step insertion when Lumeno was not shown by
// the window shortcut: the text is armed for the insertion shortcut instead.
const ONE_STEP_REFUSED = "当前系统暂不支持一键插入，请使用复制。";

// The notice of an insertion the focus change or Esc stopped part-way, or
// null for any other answer.
function interruptedNotice(result: Record<string, unknown>): string | null {
  const key =
    result.interruption === "focus_moved"
      ? "desktop.insertFocusMoved"
      : result.interruption === "cancelled"
        ? "desktop.insertCancelled"
        : null;
  return key ? desktopI18n.t(key, { typed: result.typed, total: result.total }) : null;
}

async function armInsertion(item: Resource, text: string, values?: VariableValues): Promise<void> {
  await invoke("desktop_arm_insert", { text });
  state.insertArmed = true;
  state.pendingInsertResource = { id: item.id, team: isTeamResource(item), values };
  setNotice("请在要写入的输入框中按 Ctrl+Shift+V（20 秒内有效）。", "info");
}

export async function insertResource(id: string, values?: VariableValues): Promise<void> {
  if (state.insertBusy) return;
  const item = await usableResource(id);
  if (!item) return;
  // The online read may have let another insertion start.
  if (state.insertBusy) return;
  state.insertBusy = true;
  render();
  const text = resourceText(item, values);
  try {
    let result: unknown;
    try {
      result = await invoke("desktop_insert_into_previous_app", { text });
    } catch (error) {
      if (errorMessage(error, "") !== ONE_STEP_REFUSED) throw error;
      await armInsertion(item, text, values);
      return;
    }
    // A one-step insertion gives up an armed one.
    state.insertArmed = false;
    state.pendingInsertResource = { id: item.id, team: isTeamResource(item), values };
    const answer = isRecord(result) ? result : {};
    const interrupted = interruptedNotice(answer);
    if (answer.automatic === true) {
      recordInsertedResource();
      state.pendingInsertResource = null;
      setNotice("已插入到刚才使用的应用；内容尚未发送。", "success");
    } else if (interrupted) {
      state.pendingInsertResource = null;
      setNotice(interrupted, "warning");
    } else {
      setNotice("插入未完成，请使用复制后手动粘贴。", "warning");
    }
  } catch (error) {
    state.insertArmed = false;
    state.pendingInsertResource = null;
    setNotice(errorMessage(error, "无法准备插入，请使用复制后手动粘贴。"), "error");
  } finally {
    // The notice has rendered.
    state.insertBusy = false;
  }
}

// `desktop-insert-result`: the outcome of an insertion the host completed,
// failed or let time out.
export const handleInsertResult = asTask((payload: unknown): void => {
  const result = isRecord(payload) ? payload : {};
  state.insertArmed = false;
  const ok = result.ok === true;
  if (ok) recordInsertedResource();
  state.pendingInsertResource = null;
  const message =
    interruptedNotice(result) ??
    (typeof result.message === "string" && result.message !== ""
      ? result.message
      : ok
        ? "已插入到当前输入框；内容尚未发送。"
        : "插入失败，请使用复制后手动粘贴。");
  setNotice(message, ok ? "success" : "warning");
});

export function bindNativeInsertEvents(): void {
  hostBridge()?.listen("desktop-insert-result", handleInsertResult);
}
