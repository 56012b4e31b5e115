// The client's snapshot load as the bootstrap benchmark runs it in the app's
// page: bundled on its own (bench/web/bootstrap.measure.ts), so it has a
// client state of its own beside the app's, with a session the benchmark
// opens. It calls the page's real host bridge.
import { apiAnswer, authHeaders } from "../../../client/core/platform/api";
import { API_BASE_URL } from "../../../client/core/constants";
import { invoke } from "../../../client/core/platform/host";
import { memberText } from "../../../client/core/platform/json-member";
import { state } from "../../../client/core/state";
import { bootstrapWorkspace } from "../../../client/core/sync/sync";

// A command name the host does not have: it reads the whole call, then
// answers "Command … not found".
const UNKNOWN_COMMAND = "bench_carry_only";

export interface ProbeSession {
  accessToken: string;
  deviceKey: string;
}

async function timed(run: () => Promise<unknown>): Promise<number> {
  const started = performance.now();
  await run();
  return performance.now() - started;
}

function signIn(session: ProbeSession): void {
  state.accessToken = session.accessToken;
  state.deviceKey = session.deviceKey;
}

const probe = {
  // bootstrapWorkspace: fetch, parse, store in the host's cache.
  snapshot(session: ProbeSession, workspaceId: string): Promise<number> {
    signIn(session);
    return timed(() => bootstrapWorkspace(workspaceId));
  },
  // Only the bridge's share of the snapshot load: the snapshot's items carried
  // to the host in a call it reads whole and rejects, timed from the call to its
  // answer. The fetch before it is not timed.
  async carry(session: ProbeSession, workspaceId: string): Promise<number> {
    signIn(session);
    const answer = await apiAnswer(`/sync/bootstrap?${new URLSearchParams({ workspace_id: workspaceId }).toString()}`);
    const itemsJson = memberText(answer.text, "items") ?? "";
    let rejected = "";
    const took = await timed(() =>
      invoke(UNKNOWN_COMMAND, { itemsJson }).catch((error: unknown) => {
        rejected = String(error);
      }),
    );
    if (!rejected.includes(`${UNKNOWN_COMMAND} not found`)) throw new Error(`the carry-only call was not rejected as unknown: ${rejected}`);
    return took;
  },
  // The same snapshot fetched with the same headers, its bytes read and
  // nothing else done with them.
  async raw(session: ProbeSession, workspaceId: string): Promise<{ took: number; bytes: number }> {
    signIn(session);
    let bytes = 0;
    const took = await timed(async () => {
      const query = new URLSearchParams({ workspace_id: workspaceId });
      const response = await fetch(`${API_BASE_URL}/sync/bootstrap?${query.toString()}`, { headers: authHeaders() });
      if (!response.ok) throw new Error(`bootstrap answered ${response.status}`);
      bytes = (await response.arrayBuffer()).byteLength;
    });
    return { took, bytes };
  },
};

Object.defineProperty(window, "__benchSnapshotProbe", { value: probe });
