import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { emptyCreateDraft, hasCreateDraftContent, normalizeCreateDraft } from "../../client/core/library/create-draft";
import {
  clearCreateDraft,
  loadCreateDraft,
  readCreateDraft,
  writeCreateDraft,
} from "../../client/core/library/create-draft-storage";
import { setRenderer } from "../../client/core/render";
import { render } from "./support/render";
import { state } from "../../client/core/state";
import { saveCreateDraftFromForm } from "../../client/ui/create-form";
import { resetState } from "./support/state";

const ALICE_KEY = "lumeno.desktop.create-draft.v1.alice";

describe("draft records", () => {
  it.each([
    ["nothing", undefined, emptyCreateDraft()],
    ["texts of the wrong type", { body: 1, title: null, description: ["x"] }, emptyCreateDraft()],
    ["an unknown kind", { kind: "skill" }, emptyCreateDraft()],
    [
      "markers given as texts",
      { body: "b", titleEdited: "true", descriptionEdited: 1, kindEdited: true },
      { ...emptyCreateDraft(), body: "b", kindEdited: true },
    ],
  ])("normalises %s", (_case, value, expected) => {
    expect(normalizeCreateDraft(value)).toEqual(expected);
  });

  it("makes an empty draft of content_skill only for exactly that kind", () => {
    expect(emptyCreateDraft("content_skill").kind).toBe("content_skill");
    expect(emptyCreateDraft("CONTENT_SKILL").kind).toBe("prompt");
  });

  it.each([
    [{ body: " \n\t", title: " " }, false],
    [{ description: "说明" }, true],
    [{ kind: "content_skill" }, true],
    [{ titleEdited: true }, false],
  ])("content of %j is %s", (value, expected) => {
    expect(hasCreateDraftContent(value)).toBe(expected);
  });

  it("stores the record with its keys in the fixed order", () => {
    writeCreateDraft({ kindEdited: true, body: "b" });
    expect(Object.keys(normalizeCreateDraft({}))).toEqual([
      "body",
      "title",
      "description",
      "kind",
      "titleEdited",
      "descriptionEdited",
      "kindEdited",
    ]);
  });
});

describe("stored draft", () => {
  beforeEach(() => {
    resetState();
    localStorage.clear();
  });

  afterEach(() => {
    vi.restoreAllMocks();
    document.body.innerHTML = "";
  });

  it("is stored per account while someone is signed in", () => {
    state.user = { id: "alice" };
    writeCreateDraft({ body: "写一封邮件", kind: "content_skill" });
    expect(JSON.parse(localStorage.getItem(ALICE_KEY)!)).toEqual({
      ...emptyCreateDraft("content_skill"),
      body: "写一封邮件",
    });
    expect(state.createKind).toBe("content_skill");
  });

  it("removes the stored draft when only blanks of kind prompt remain, but keeps an empty content_skill draft", () => {
    state.user = { id: "alice" };
    writeCreateDraft({ body: "x" });
    writeCreateDraft({ body: "   " });
    expect(localStorage.getItem(ALICE_KEY)).toBeNull();
    writeCreateDraft({ kind: "content_skill" });
    expect(localStorage.getItem(ALICE_KEY)).not.toBeNull();
  });

  it("stays in memory only without a signed-in user id", () => {
    writeCreateDraft({ body: "未登录时的草稿" });
    expect(localStorage.length).toBe(0);
    expect(state.createDraft.body).toBe("未登录时的草稿");
  });

  it("reads back as the account's draft; markers stored as texts read as false", () => {
    localStorage.setItem(ALICE_KEY, JSON.stringify({ body: "b", titleEdited: "true", kindEdited: true }));
    state.user = { id: "alice" };
    loadCreateDraft();
    expect(state.createDraft).toEqual({ ...emptyCreateDraft(), body: "b", kindEdited: true });
  });

  it("reads as an empty draft of the current kind when the stored text is not JSON, absent, or storage fails", () => {
    state.user = { id: "alice" };
    state.createKind = "content_skill";
    localStorage.setItem(ALICE_KEY, "{not json");
    expect(readCreateDraft()).toEqual(emptyCreateDraft("content_skill"));
    localStorage.removeItem(ALICE_KEY);
    expect(readCreateDraft()).toEqual(emptyCreateDraft("content_skill"));
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage disabled");
    });
    expect(readCreateDraft()).toEqual(emptyCreateDraft("content_skill"));
  });

  it("keeps the draft in memory when storage refuses the write", () => {
    state.user = { id: "alice" };
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    writeCreateDraft({ body: "仍在内存中" });
    expect(state.createDraft.body).toBe("仍在内存中");
  });

  it("clears memory and the stored key", () => {
    state.user = { id: "alice" };
    writeCreateDraft({ body: "x", kind: "content_skill" });
    clearCreateDraft();
    expect(state.createDraft).toEqual(emptyCreateDraft());
    expect(state.createKind).toBe("prompt");
    expect(localStorage.getItem(ALICE_KEY)).toBeNull();
  });
});

describe("capturing the create form", () => {
  beforeEach(() => {
    resetState();
    localStorage.clear();
    document.body.innerHTML = `
      <form id="create-form">
        <textarea name="body">正文 {{变量}}</textarea>
        <input id="create-title-input" name="title" value="手写标题" data-user-edited="true">
        <input id="create-description-input" name="description" value="自动说明">
        <select id="create-kind" name="kind"><option value="">（空）</option><option value="content_skill">工作方法</option></select>
      </form>`;
  });

  it("reads fields and edit marks; an empty kind counts as prompt", () => {
    state.user = { id: "alice" };
    saveCreateDraftFromForm();
    expect(state.createDraft).toEqual({
      ...emptyCreateDraft(),
      body: "正文 {{变量}}",
      title: "手写标题",
      description: "自动说明",
      titleEdited: true,
    });
    expect(localStorage.getItem(ALICE_KEY)).not.toBeNull();
  });

  it("does nothing when no create form is on the page", () => {
    document.body.innerHTML = "";
    state.createDraft = { ...emptyCreateDraft(), body: "保留" };
    saveCreateDraftFromForm();
    expect(state.createDraft.body).toBe("保留");
  });

  it("happens at the start of every render pass, before the page is rebuilt", () => {
    const seenByRenderer: string[] = [];
    setRenderer(() => {
      seenByRenderer.push(state.createDraft.body);
      document.body.innerHTML = "";
    });
    render();
    expect(seenByRenderer).toEqual(["正文 {{变量}}"]);
    render();
    expect(state.createDraft.body).toBe("正文 {{变量}}");
  });
});
