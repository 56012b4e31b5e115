import { createInitialState, state } from "../../../client/core/state";
import { cancelSyncRetry, releaseSyncPasses } from "../../../client/core/sync/sync";

// Puts the one client state record back to its initial values, with no
// sync pass waiting to repeat and none held back by an earlier sign-out.
export function resetState(): void {
  cancelSyncRetry();
  releaseSyncPasses();
  Object.assign(state, createInitialState({ templates: [], uiLocale: "zh-CN", hostBridgePresent: true }));
}
