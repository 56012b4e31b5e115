// The live event channel: one WebSocket to the service while someone is
// signed in. It only triggers work (the REST API stays the source of truth),
// so a channel that cannot open or drops changes neither the sync state nor
// the notices; it is simply opened again 4 s later. Events missed meanwhile
// are covered by the next sync pass, which reads the whole delta.
import { API_BASE_URL } from "../constants";
import { isRecord } from "../library/resource-record";
import { signOut } from "../session/sign-out";
import { state } from "../state";
import { syncAll } from "./sync";
import { handleWorkspaceRevoked } from "../teams/access";
import { loadTeamWorkspace } from "../teams/workspace";

export const EVENT_RECONNECT_DELAY_MS = 4000;

let eventSocket: WebSocket | null = null;
let eventReconnectTimer: ReturnType<typeof setTimeout> | null = null;

function hasSession(): boolean {
  return state.user !== null && state.accessToken !== "";
}

// WebSocket cannot carry request headers portably, so the token and the
// device key (the service binds every use of a session to its device) travel
// in the query; the service accepts them there only on this path.
export function eventChannelURL(apiBaseURL: string, accessToken: string, deviceKey: string): string {
  const url = new URL(`${apiBaseURL}/events`);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  url.searchParams.set("access_token", accessToken);
  url.searchParams.set("device_key", deviceKey);
  return url.toString();
}

function scheduleReconnect(): void {
  eventReconnectTimer = setTimeout(() => {
    eventReconnectTimer = null;
    connectEvents();
  }, EVENT_RECONNECT_DELAY_MS);
}

// Reactions start without being waited for; their failures are ignored.
function react(reaction: () => unknown): void {
  Promise.resolve()
    .then(reaction)
    .catch(() => undefined);
}

function handleEventMessage(data: unknown): void {
  let message: unknown;
  try {
    message = JSON.parse(String(data));
  } catch {
    return;
  }
  if (!isRecord(message)) return;
  const workspaceId = typeof message.workspace_id === "string" ? message.workspace_id : "";
  if (message.type === "workspace_revoked" && workspaceId) {
    react(() => handleWorkspaceRevoked(workspaceId));
  } else if (message.type === "sync" && workspaceId && workspaceId === state.activeTeamId) {
    react(() => loadTeamWorkspace(workspaceId));
  } else if (message.type === "sync") {
    react(() => syncAll());
  }
  if (message.type === "auth_revoked") react(() => signOut(false));
}

// Opens the channel unless one is open or nobody is signed in. Called at the
// end of every successful sync pass and by the reconnect timer.
export function connectEvents(): void {
  if (eventSocket || !hasSession()) return;
  if (eventReconnectTimer) {
    clearTimeout(eventReconnectTimer);
    eventReconnectTimer = null;
  }
  let socket: WebSocket;
  try {
    socket = new WebSocket(eventChannelURL(API_BASE_URL, state.accessToken, state.deviceKey));
  } catch {
    // For example refused by the content security policy.
    console.warn("desktop event channel unavailable");
    scheduleReconnect();
    return;
  }
  eventSocket = socket;
  socket.onmessage = (event) => handleEventMessage(event.data);
  socket.onerror = () => console.warn("desktop event channel error");
  socket.onclose = () => {
    // A close of an older connection leaves a newer one alone.
    if (eventSocket === socket) eventSocket = null;
    if (hasSession() && !eventReconnectTimer) scheduleReconnect();
  };
}

// At sign-out. The closed connection's handlers go with it, so nothing it
// still delivers can start work for a session that has ended.
export function closeEventChannel(): void {
  if (eventReconnectTimer) {
    clearTimeout(eventReconnectTimer);
    eventReconnectTimer = null;
  }
  const socket = eventSocket;
  eventSocket = null;
  if (!socket) return;
  socket.onmessage = null;
  socket.onerror = null;
  socket.onclose = null;
  socket.close();
}
