import { createInitialState, state } from "../../../client/core/state";
import { cancelSyncRetry } from "../../../client/core/sync";

// Puts the one client state record back to its initial values, with no
// sync pass waiting to repeat.
export function resetState(): void {
  cancelSyncRetry();
  Object.assign(state, createInitialState({ templates: [], uiLocale: "zh-CN", hostBridgePresent: true }));
}
