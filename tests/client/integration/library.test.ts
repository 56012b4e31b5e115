import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { clearCreateDraft, writeCreateDraft } from "../../../client/core/library/create-draft-storage";
import { desktopI18n } from "../../../client/core/i18n";
import { saveNewPersonalResource } from "../../../client/core/library/new-resource";
import { markOnboardingDone } from "../../../client/core/settings/preferences";
import { state } from "../../../client/core/state";
import { loadTemplates, useTemplateResource } from "../../../client/core/library/templates";
import { cachedItems, outboxRecords, startClient, type TestClient } from "./support/client";

let client: TestClient;

beforeEach(async () => {
  localStorage.clear();
  client = await startClient();
});

afterEach(async () => {
  await client.stop();
});

function catalogRequests() {
  return client.service.requests.filter((request) => request.path === "/api/v1/templates");
}

describe("template catalog", () => {
  it("loads the published entries without credentials, caches them and says how many, in either language", async () => {
    desktopI18n.setLocale("zh-CN");
    const loading = loadTemplates();
    expect(state.templatesLoading).toBe(true);
    await loadTemplates();
    await loading;
    expect(catalogRequests()).toHaveLength(1);
    expect(catalogRequests()[0]!.headers).toEqual({ Accept: "application/json" });
    expect(state.templatesLoading).toBe(false);
    expect(state.templates.length).toBeGreaterThan(0);
    expect(state.templates.every((item) => item.source === "server" && item.id.startsWith("server-template-"))).toBe(true);
    expect(JSON.parse(localStorage.getItem("lumeno.desktop.template-cache.v1")!)).toEqual(state.templates);
    expect(state.notice).toMatchObject({
      text: `已同步 ${state.templates.length} 个服务端模板；只缓存已发布版本。`,
      type: "success",
    });
    // The count sits inside the sentence, so the English text is formed, not looked up.
    desktopI18n.setLocale("en-US");
    await loadTemplates();
    expect(state.notice).toMatchObject({
      text: `Synced ${state.templates.length} service templates; only published versions are cached.`,
      type: "success",
    });
  });

  it("keeps the items on hand when the service fails, with a warning; with none on hand, an error", async () => {
    client.service.routeTo("http://127.0.0.1:9");
    await loadTemplates();
    expect(state.notice).toMatchObject({ text: "暂时无法读取服务端模板目录，请启动服务后重试。", type: "error" });

    client.service.routeTo(client.service.server.url);
    await loadTemplates();
    const onHand = state.templates;
    client.service.server.app.faults.update({ failure_rates: { "/templates": 1 } });
    await loadTemplates();
    expect(state.templates).toBe(onHand);
    expect(state.notice).toMatchObject({ text: "服务端暂时不可用，当前显示上次缓存的已发布模板。", type: "warning" });
  });

  it("copies an entry into the personal library as a new item and opens it; the queue takes it to the service", async () => {
    await loadTemplates();
    const template = state.templates[0]!;
    state.view = "templates";
    state.selectedTemplateId = template.id;
    client.service.routeTo("http://127.0.0.1:9");
    await useTemplateResource(template.id);

    const copy = state.resources.find((item) => item.id === state.selectedId)!;
    expect(copy).toMatchObject({
      title: template.title,
      body: template.body,
      source: "personal",
      workspace_id: "personal",
      favorite: false,
      version: 0,
      templateOrigin: {
        templateId: template.templateId,
        templateVersion: template.templateVersion,
        sourceCommitSHA: template.sourceCommitSHA,
      },
    });
    expect(copy).not.toHaveProperty("variables");
    expect(state.view).toBe("detail");
    expect(state.detailEntry).toEqual({ view: "templates", selectedTemplateId: template.id });
    expect(state.notice).toMatchObject({ text: "模板已保存到本机，网络恢复后会自动同步。", type: "info" });

    client.service.routeTo(client.service.server.url);
    await useTemplateResource(template.id);
    expect(state.notice).toMatchObject({
      text: "模板已复制并同步到 Personal Space；现在可以填写变量或修改内容。",
      type: "success",
    });
    expect(await client.remote("GET", `/playbooks/${copy.id}`)).toMatchObject({ title: template.title, variables: [] });
  });
});

describe("saving a new personal item", () => {
  const input = { body: "  # 客户回复\n请把 {{客户问题}} 改写成友好的回复。  ", title: "", description: " ", kind: "prompt" };

  function leaveEditor() {
    clearCreateDraft();
    markOnboardingDone();
  }

  it("names the item from its body, stores, queues and syncs it", async () => {
    writeCreateDraft({ body: input.body });
    await saveNewPersonalResource(input, leaveEditor);
    const [saved] = state.resources;
    expect(saved).toMatchObject({
      title: "客户回复",
      description: "客户回复 请把 改写成友好的回复。",
      body: "# 客户回复\n请把 {{客户问题}} 改写成友好的回复。",
      kind: "prompt",
      tags: ["写作", "客服"],
      variables: [{ name: "客户问题", type: "text", required: false }],
      version: 1,
    });
    expect(state.createDraft.body).toBe("");
    expect(state.notice).toMatchObject({ text: "已保存并同步到 Personal Space。", type: "success" });
    expect(await outboxRecords()).toEqual([]);
  });

  it("keeps the item in the local queue when the service cannot be reached", async () => {
    client.service.routeTo("http://127.0.0.1:9");
    await saveNewPersonalResource({ ...input, title: " 我的标题 ", kind: "content_skill" }, leaveEditor);
    expect(state.notice).toMatchObject({ text: "已保存到本机同步队列，网络恢复后会自动上传。", type: "info" });
    const [cached] = await cachedItems();
    expect(cached).toMatchObject({ title: "我的标题", kind: "content_skill", workspace_id: "personal", version: 0 });
    expect(await outboxRecords()).toMatchObject([{ entityId: cached!.id, status: "queued", baseVersion: 0 }]);
  });

  it("creates nothing for a body of blanks", async () => {
    let left = false;
    await saveNewPersonalResource({ ...input, body: " \n\t " }, () => {
      left = true;
    });
    expect(left).toBe(false);
    expect(await cachedItems()).toEqual([]);
    expect(await outboxRecords()).toEqual([]);
  });
});
