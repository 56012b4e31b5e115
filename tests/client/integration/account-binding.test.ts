// A guest workspace on this device and its binding to an account, with the
// account's e-mail verification and the password-reset request, against the
// real service and host.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { bindDesktopGuestAccount } from "../../../client/core/session/account-binding";
import { startDesktopGuest } from "../../../client/core/session/guest";
import { invoke } from "../../../client/core/platform/host";
import { storeAndQueueChange } from "../../../client/core/sync/outbox";
import { setRenderer } from "../../../client/core/render";
import { state } from "../../../client/core/state";
import { runningSync, syncAll } from "../../../client/core/sync/sync";
import { checkDesktopVerification, resendDesktopVerification } from "../../../client/core/session/verification";
import { requestDesktopPasswordReset } from "../../../client/ui/password-reset";
import { useChineseSystemLanguage } from "../support/chinese-system";
import { resetState } from "../support/state";
import { callAs, PASSWORD, registeredAccount, type RemoteSession } from "./support/accounts";
import { cachedItems, newPersonalItem, outboxRecords } from "./support/client";
import { startHost, type TestHost } from "./support/host";
import { startService, type TestService } from "./support/service";

const PENDING_TEXT = "账号已创建，请验证邮箱后再使用跨设备同步和 Team。";

let service: TestService;
let host: TestHost;

beforeEach(async () => {
  resetState();
  localStorage.clear();
  useChineseSystemLanguage();
  setRenderer(() => undefined);
  host = await startHost();
  service = await startService();
});

afterEach(async () => {
  vi.restoreAllMocks();
  await runningSync()?.catch(() => undefined);
  await service.stop();
  await host.stop();
});

async function startGuestWithItem(title: string): Promise<void> {
  await startDesktopGuest();
  const answer = await service.call("POST", "/playbooks", {
    token: state.accessToken,
    csrf: state.csrfToken,
    deviceKey: state.deviceKey,
    body: { workspace_id: state.personalWorkspaceId, kind: "prompt", title, description: "", body: "正文", variables: [], tags: [] },
  });
  expect(answer.status).toBe(201);
}

async function cachedUser(): Promise<Record<string, unknown>> {
  return JSON.parse((await invoke("local_db_get_user")) as string) as Record<string, unknown>;
}

describe("guest start", () => {
  it("opens a device-bound guest workspace, stores the credential and syncs", async () => {
    await startDesktopGuest();
    expect(state).toMatchObject({
      user: { account_state: "guest" },
      syncState: "synced",
      view: "onboarding",
      authBusy: false,
      notice: { text: "已进入游客工作区：内容仅保存在当前设备，绑定账号后才能跨设备同步或使用 Team。", type: "success" },
    });
    expect(host.credentials.get("active")).toBe(state.accessToken);
    expect(await cachedUser()).toMatchObject({ id: state.user!.id, account_state: "guest" });
  });

  it("ends signed out with the failure as an error when the service cannot be reached", async () => {
    service.routeTo("http://127.0.0.1:1");
    await startDesktopGuest();
    expect(state).toMatchObject({ user: null, view: "auth", syncState: "signed_out", authBusy: false });
    expect(state.notice).toMatchObject({ text: "服务端暂时不可用", type: "error" });
  });
});

describe("binding a guest", () => {
  it("registers a new account that keeps the guest's content and waits for verification", async () => {
    await startGuestWithItem("游客的笔记");
    const guestId = state.user!.id;
    await bindDesktopGuestAccount({ email: " new@example.test ", password: PASSWORD, display_name: " 新用户 " });

    expect(state).toMatchObject({
      user: { id: guestId, email: "new@example.test", display_name: "新用户", account_state: "pending" },
      view: "bind-account",
      authBusy: false,
      notice: { text: PENDING_TEXT, type: "success" },
    });
    expect(state.resources.map((item) => item.title)).toContain("游客的笔记");
    expect(host.credentials.get("active")).toBe(state.accessToken);
  });

  it("signs in as the pending account when only the verification e-mail failed", async () => {
    await startDesktopGuest();
    const guestToken = state.accessToken;
    await service.dev("PUT", "/faults", { fail_mail: true });
    await bindDesktopGuestAccount({ action: "register", email: "unlucky@example.test", password: PASSWORD, display_name: "运气差" });

    expect(state).toMatchObject({
      user: { email: "unlucky@example.test", account_state: "pending" },
      view: "bind-account",
      notice: { text: PENDING_TEXT, type: "success" },
    });
    expect(service.requests.find((request) => request.path === "/api/v1/auth/bind/register")!.status).toBe(502);
    expect(state.accessToken).not.toBe(guestToken);
    expect(host.credentials.get("active")).toBe(state.accessToken);
    expect(await cachedUser()).toMatchObject({ account_state: "pending" });
  });

  it.each([
    ["merge", true],
    ["discard", false],
  ])("signs in to an existing account with %s for the guest's content", async (mode, kept) => {
    const account = await registeredAccount(service);
    await startGuestWithItem("游客的草稿");
    await bindDesktopGuestAccount({ action: "login", email: account.email, password: PASSWORD, mode });

    expect(state).toMatchObject({
      user: { id: account.userId, account_state: "registered" },
      syncState: "synced",
      view: "onboarding",
      notice: { text: "账号已绑定，游客数据已按你的选择处理。", type: "success" },
    });
    // The store switched to the account and was filled from the service.
    expect(await cachedUser()).toMatchObject({ id: account.userId });
    expect(state.resources.some((item) => item.title === "游客的草稿")).toBe(kept);
  });

  it("keeps the guest session after a refusal and shows the service's message", async () => {
    const account = await registeredAccount(service);
    await startDesktopGuest();
    const guest = { user: state.user, accessToken: state.accessToken };
    await bindDesktopGuestAccount({ action: "login", email: account.email, password: "wrong password" });

    expect(state).toMatchObject({ ...guest, authBusy: false, notice: { type: "error" } });
    expect(state.notice!.text).not.toBe("绑定账号失败，请重试。");
    expect(host.credentials.get("active")).toBe(guest.accessToken);
  });
});

// The account's personal items as the service holds them.
async function servedItems(account: RemoteSession): Promise<Record<string, unknown>[]> {
  const status = await callAs(service, account, "GET", "/sync/status");
  const personal = (status.workspaces as { workspace_id: string; kind: string }[]).find((entry) => entry.kind === "personal")!;
  const snapshot = await callAs(service, account, "GET", `/sync/bootstrap?workspace_id=${personal.workspace_id}`);
  return snapshot.items as Record<string, unknown>[];
}

async function faults(patch: Record<string, unknown>): Promise<void> {
  await service.dev("PUT", "/faults", { failure_rates: {}, answer_loss_rates: {}, ...patch });
}

describe("binding a guest with unsent work", () => {
  it("carries what the guest queued into the account, each item once, even one whose answer was lost", async () => {
    const account = await registeredAccount(service);
    await startDesktopGuest();
    // Applied by the service, but the answer never came: the record stays in flight.
    await faults({ answer_loss_rates: { "/sync/mutations": 1 } });
    const delivered = newPersonalItem({ title: "已送达但没有回音" });
    await storeAndQueueChange(delivered, 0);
    await syncAll().catch(() => undefined);
    // Never reached the service.
    await faults({ failure_rates: { "/sync/mutations": 1 } });
    const unsent = newPersonalItem({ title: "离线写的" });
    await storeAndQueueChange(unsent, 0);
    expect((await outboxRecords()).map((record) => record.status).sort()).toEqual(["in_flight", "queued"]);

    await bindDesktopGuestAccount({ action: "login", email: account.email, password: PASSWORD, mode: "merge" });
    expect(state.user!.id).toBe(account.userId);
    expect(state.syncState).toBe("offline");
    const carried = await outboxRecords();
    expect(carried.map((record) => record.entityId).sort()).toEqual([delivered.id, unsent.id].sort());
    expect(state.resources.map((item) => item.title)).toEqual(expect.arrayContaining(["已送达但没有回音", "离线写的"]));

    await faults({});
    await syncAll();
    const served = await servedItems(account);
    expect(served.map((item) => item.title).sort()).toEqual(["已送达但没有回音", "离线写的"].sort());
    expect(await outboxRecords()).toEqual([]);
    expect(state.syncState).toBe("synced");
    expect((await cachedItems()).map((item) => item.id).sort()).toEqual(served.map((item) => item.id).sort());
  });

  it("asks once before discarding unsent items; declining keeps the guest and its queue", async () => {
    const account = await registeredAccount(service);
    await startDesktopGuest();
    const guest = { user: state.user, accessToken: state.accessToken };
    await faults({ failure_rates: { "/sync/mutations": 1 } });
    for (const title of ["一", "二"]) await storeAndQueueChange(newPersonalItem({ title }), 0);

    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await bindDesktopGuestAccount({ action: "login", email: account.email, password: PASSWORD, mode: "discard" });
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(confirm).toHaveBeenCalledWith("还有 2 条内容尚未同步，放弃后将无法恢复。仍要放弃吗？");
    expect(state).toMatchObject({ ...guest, authBusy: false });
    expect(service.requests.some((request) => request.path === "/api/v1/auth/bind/login")).toBe(false);
    expect(await outboxRecords()).toHaveLength(2);

    confirm.mockReturnValue(true);
    await bindDesktopGuestAccount({ action: "login", email: account.email, password: PASSWORD, mode: "discard" });
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(state.user!.id).toBe(account.userId);
    expect(await outboxRecords()).toEqual([]);
    expect(await servedItems(account)).toEqual([]);
  });

  it("hands over after a pass of the guest that started meanwhile, to a pass of the account's own", async () => {
    const account = await registeredAccount(service);
    const status = await callAs(service, account, "GET", "/sync/status");
    const personal = (status.workspaces as { workspace_id: string; kind: string }[]).find((entry) => entry.kind === "personal")!;
    await callAs(service, account, "POST", "/playbooks", {
      workspace_id: personal.workspace_id,
      kind: "prompt",
      title: "账号已有的",
      description: "",
      body: "正文",
      variables: [],
      tags: [],
    });
    await startDesktopGuest();
    // A pass of the guest starts as the bind's answer arrives (a retry, a live event).
    service.onResponse = (request) => {
      if (request.path === "/api/v1/auth/bind/login") syncAll().catch(() => undefined);
    };
    await bindDesktopGuestAccount({ action: "login", email: account.email, password: PASSWORD, mode: "merge" });
    service.onResponse = null;
    expect(state).toMatchObject({ user: { id: account.userId }, syncState: "synced", personalWorkspaceId: personal.workspace_id });
    expect(state.resources.map((item) => item.title)).toContain("账号已有的");
    expect((await cachedItems()).map((item) => item.title)).toContain("账号已有的");
  });

  it("queues items made before the account's first pass under the account's workspace, not the guest's", async () => {
    const account = await registeredAccount(service);
    await startDesktopGuest();
    // The account's first pass cannot learn its workspace.
    await faults({ failure_rates: { "/sync/status": 1 } });
    await bindDesktopGuestAccount({ action: "login", email: account.email, password: PASSWORD, mode: "merge" });
    expect(state).toMatchObject({ user: { id: account.userId }, syncState: "offline" });

    await storeAndQueueChange(newPersonalItem({ title: "绑定后写的" }), 0);
    await faults({});
    await syncAll();
    expect((await servedItems(account)).map((item) => item.title)).toContain("绑定后写的");
    expect(await outboxRecords()).toEqual([]);
  });
});

describe("verification of a pending account", () => {
  it("resends the mail, reports a pending check, and lands home once verified", async () => {
    await startDesktopGuest();
    await bindDesktopGuestAccount({ email: "check@example.test", password: PASSWORD, display_name: "检查" });

    await resendDesktopVerification();
    expect(state.notice).toMatchObject({ text: "验证邮件请求已提交，请检查收件箱和垃圾邮件。", type: "success" });
    const mail = await service.dev("GET", "/mail?to=check%40example.test");
    expect((mail.items as unknown[]).length).toBe(2);

    await checkDesktopVerification();
    expect(state).toMatchObject({ view: "bind-account", authBusy: false });
    expect(state.notice).toMatchObject({ text: "还没有检测到验证，请先点击邮件中的链接。", type: "info" });

    await service.dev("POST", "/verify-email", { email: "check@example.test" });
    await checkDesktopVerification();
    expect(state).toMatchObject({ view: "home", user: { account_state: "registered" } });
    expect(state.notice).toMatchObject({ text: "邮箱已验证。现在可以跨设备登录、同步内容并加入 Team。", type: "success" });
    expect(await cachedUser()).toMatchObject({ account_state: "registered" });
  });
});

describe("password reset", () => {
  function bindingForm(email: string): HTMLFormElement {
    document.body.innerHTML = `<form id="desktop-bind-account-form">
      <input type="email" name="email" value="${email}">
      <button type="button" data-action="request-password-reset">忘记密码？</button></form>`;
    return document.getElementById("desktop-bind-account-form") as HTMLFormElement;
  }

  it("asks for the e-mail first, then requests the link with the control disabled meanwhile", async () => {
    await startDesktopGuest();
    const empty = bindingForm("  ");
    await requestDesktopPasswordReset(empty);
    expect(state.notice).toMatchObject({ text: "请先输入账号邮箱。", type: "error" });
    expect(document.activeElement).toBe(empty.elements.namedItem("email"));

    const form = bindingForm(" someone@example.test ");
    const control = form.querySelector("button")!;
    const request = requestDesktopPasswordReset(form);
    expect(control.disabled).toBe(true);
    await request;
    expect(control.disabled).toBe(false);
    expect(state.notice).toMatchObject({ type: "success" });
    const sent = service.requests.find((entry) => entry.path === "/api/v1/auth/request-password-reset");
    expect(JSON.parse(sent!.body!)).toEqual({ email: "someone@example.test" });
  });
});
