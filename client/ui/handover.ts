// Handing an item's text to another application: copying it to the
// clipboard, or asking the host to insert it into the application used
// before, with the host's insertion-result event.
import { desktopI18n } from "../core/i18n";
import { errorMessage } from "../core/request-error";
import { hostBridge, invoke } from "../core/host";
import { setNotice } from "../core/notices";
import { renderTemplate } from "../core/placeholders";
import { render } from "../core/render";
import { isRecord, type Resource } from "../core/resource-record";
import { recordInsertedResource, recordResourceUse } from "../core/resource-use";
import { getResource, isTeamResource } from "../core/resource-selection";
import { state } from "../core/state";
import { freshTeamResource } from "../core/team-resource-use";

export type VariableValues = Readonly<Record<string, string>>;

// The document's copy command, for a web view without a working clipboard writer.
// The focus goes back where it was.
function copyThroughDocument(text: string): boolean {
  const focused = document.activeElement;
  const area = document.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.append(area);
  try {
    area.focus({ preventScroll: true });
    area.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
    if (focused instanceof HTMLElement) focused.focus({ preventScroll: true });
  }
}

export async function copyText(text: string): Promise<boolean> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      // Refused: the document's copy command may still work.
    }
  }
  return copyThroughDocument(text);
}

// The item as it may be used now: a Team item is read again online first
// (none, after its notice, when the member may no longer use it).
function usableResource(item: Resource): Promise<Resource | null> {
  return isTeamResource(item) ? freshTeamResource(item) : Promise.resolve(item);
}

function textOf(item: Resource, values?: VariableValues): string {
  return values ? renderTemplate(item.body, values) : item.body;
}

export async function copyResource(id: string, values?: VariableValues): Promise<void> {
  const found = getResource(id);
  if (!found) return;
  const item = await usableResource(found);
  if (!item) return;
  const team = isTeamResource(item);
  if (!(await copyText(textOf(item, values)))) {
    setNotice("复制失败，请检查系统剪贴板权限。", "error");
    return;
  }
  recordResourceUse(item.id, team);
  setNotice(team ? "已在线校验 Team 权限并复制到剪贴板。" : "已复制到剪贴板，可以回到目标应用粘贴。", "success");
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

async function armInsertion(item: Resource, text: string): Promise<void> {
  await invoke("desktop_arm_insert", { text });
  state.insertArmed = true;
  state.pendingInsertResource = { id: item.id, team: isTeamResource(item) };
  setNotice("请在要写入的输入框中按 Ctrl+Shift+V（20 秒内有效）。", "info");
}

export async function insertResource(id: string, values?: VariableValues): Promise<void> {
  if (state.insertBusy) return;
  const found = getResource(id);
  if (!found) return;
  const item = await usableResource(found);
  if (!item) return;
  // The online read may have let another insertion start.
  if (state.insertBusy) return;
  state.insertBusy = true;
  render();
  const text = textOf(item, values);
  try {
    let result: unknown;
    try {
      result = await invoke("desktop_insert_into_previous_app", { text });
    } catch (error) {
      if (errorMessage(error, "") !== ONE_STEP_REFUSED) throw error;
      await armInsertion(item, text);
      return;
    }
    // A one-step insertion gives up an armed one.
    state.insertArmed = false;
    state.pendingInsertResource = { id: item.id, team: isTeamResource(item) };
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
export function handleInsertResult(payload: unknown): void {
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
}

export function bindNativeInsertEvents(): void {
  hostBridge()?.listen("desktop-insert-result", handleInsertResult);
}

export async function copyTemplateBody(id: string): Promise<void> {
  const template = state.templates.find((item) => item.id === id);
  if (!template) return;
  if (await copyText(template.body)) setNotice("模板正文已复制。", "success");
  else setNotice("复制失败，请检查剪贴板权限。", "error");
}
