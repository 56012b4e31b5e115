// The service's template catalog: loading it, and copying an entry into the
// personal library.
import { API_BASE_URL } from "../constants";
import { randomID } from "../platform/crypto";
import { desktopI18n } from "../i18n";
import { openResourceDetail } from "../navigation";
import { saveItem } from "./new-resource";
import { setNotice } from "../notices";
import { render } from "../render";
import { isRecord, type Resource } from "./resource-record";
import { personalWorkspaceKey } from "./resource-selection";
import { state } from "../state";
import { persistTemplateCache, templateResource, type CatalogItem } from "./template-catalog";

// The catalog is public: it is fetched without credentials or device headers.
const TEMPLATE_API_URL = `${API_BASE_URL}/templates`;

export async function loadTemplates(): Promise<void> {
  if (state.templatesLoading) return;
  state.templatesLoading = true;
  render();
  try {
    const response = await fetch(TEMPLATE_API_URL, { headers: { Accept: "application/json" } });
    if (!response.ok) throw new Error(`template catalog request failed (${response.status})`);
    const payload: unknown = await response.json();
    const loadedAt = new Date().toISOString();
    const entries = isRecord(payload) && Array.isArray(payload.items) ? payload.items : [];
    const templates = entries
      .map((entry) => templateResource(entry, loadedAt))
      .filter((item): item is CatalogItem => item !== null);
    state.templates = templates;
    persistTemplateCache(templates);
    // A count inside the sentence: no table entry can translate it afterwards.
    setNotice(
      desktopI18n.locale === "en-US"
        ? `Synced ${templates.length} service templates; only published versions are cached.`
        : `已同步 ${templates.length} 个服务端模板；只缓存已发布版本。`,
      "success",
    );
  } catch {
    if (state.templates.length > 0) setNotice("服务端暂时不可用，当前显示上次缓存的已发布模板。", "warning");
    else setNotice("暂时无法读取服务端模板目录，请启动服务后重试。", "error");
  } finally {
    state.templatesLoading = false;
    render();
  }
}

export function selectTemplate(id: string): void {
  state.selectedTemplateId = id;
  render();
}

// Copies a catalog entry into the personal library, opens it and syncs.
export async function useTemplateResource(id: string): Promise<void> {
  const template = state.templates.find((item) => item.id === id);
  if (!template) return;
  const now = new Date().toISOString();
  const resource: Resource = {
    ...template,
    id: randomID(),
    source: "personal",
    workspace_id: personalWorkspaceKey(),
    templateOrigin: {
      templateId: template.templateId,
      templateVersion: template.templateVersion,
      sourceCommitSHA: template.sourceCommitSHA,
    },
    favorite: false,
    sample: false,
    version: 0,
    etag: "",
    created_at: now,
    updatedAt: now,
    updated_at: now,
  };
  await saveItem(resource, () => openResourceDetail(resource.id, "templates"), {
    synced: "模板已复制并同步到 Personal Space；现在可以填写变量或修改内容。",
    queued: "模板已保存到本机，网络恢复后会自动同步。",
  });
}
