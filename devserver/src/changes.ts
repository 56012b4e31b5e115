// Runs a change in one database transaction and, only once it has committed,
// tells connected clients what happened through the live event channel.
import type { App } from "./app.js";

export class Changes {
  readonly changedWorkspaces = new Set<string>();
  readonly revokedAccess: { userId: string; workspaceId: string }[] = [];
  readonly endedSessions: { sessionId: string; notify: boolean }[] = [];

  workspaceChanged(workspaceId: string): void {
    this.changedWorkspaces.add(workspaceId);
  }

  accessRevoked(userId: string, workspaceId: string): void {
    this.revokedAccess.push({ userId, workspaceId });
  }

  // `notify` sends auth_revoked first (the client then signs out); without it
  // the socket is only closed and the client reconnects with its current token.
  sessionEnded(sessionId: string, notify: boolean): void {
    this.endedSessions.push({ sessionId, notify });
  }
}

// `originSessionId` is the session that made the change; its own socket gets
// no `sync` for it, since that client already knows.
export function transact<T>(app: App, originSessionId: string | undefined, work: (changes: Changes) => T): T {
  const changes = new Changes();
  const result = app.db.transaction(() => work(changes))();
  for (const workspaceId of changes.changedWorkspaces) {
    app.hub.sendToWorkspace(workspaceId, { type: "sync", workspace_id: workspaceId }, originSessionId);
  }
  for (const { userId, workspaceId } of changes.revokedAccess) {
    app.hub.sendToUser(userId, { type: "workspace_revoked", workspace_id: workspaceId });
  }
  for (const { sessionId, notify } of changes.endedSessions) app.hub.endSession(sessionId, notify);
  return result;
}
