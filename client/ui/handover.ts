// Copying an item's text to the clipboard, for the user to paste into
// another application, and the window's toggle command for the desktop's
// shortcut settings. Inserting through the host is core/handover.
import { resourceText, usableResource, type VariableValues } from "../core/library/handover";
import { desktopI18n } from "../core/i18n";
import { setNotice } from "../core/notices";
import { recordResourceUse } from "../core/library/resource-use";
import { isTeamResource } from "../core/library/resource-selection";
import { state } from "../core/state";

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

export async function copyResource(id: string, values?: VariableValues): Promise<void> {
  const item = await usableResource(id);
  if (!item) return;
  const team = isTeamResource(item);
  if (!(await copyText(resourceText(item, values)))) {
    setNotice("复制失败，请检查系统剪贴板权限。", "error");
    return;
  }
  recordResourceUse(item.id, team, values);
  setNotice(team ? "已在线校验 Team 权限并复制到剪贴板。" : "已复制到剪贴板，可以回到目标应用粘贴。", "success");
}

export async function copyTemplateBody(id: string): Promise<void> {
  const template = state.templates.find((item) => item.id === id);
  if (!template) return;
  if (await copyText(template.body)) setNotice("模板正文已复制。", "success");
  else setNotice("复制失败，请检查剪贴板权限。", "error");
}

// The command that toggles the window, for the desktop's own keyboard settings.
export async function copyToggleCommand(): Promise<void> {
  if (await copyText(state.windowToggleCommand)) setNotice(desktopI18n.t("settings.shortcut.commandCopied"), "success");
  else setNotice(desktopI18n.t("settings.shortcut.commandCopyFailed"), "error");
}
