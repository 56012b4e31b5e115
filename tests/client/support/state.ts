import { createInitialState, state } from "../../../client/core/state";

// Puts the one client state record back to its initial values.
export function resetState(): void {
  Object.assign(state, createInitialState({ templates: [], uiLocale: "zh-CN", hostBridgePresent: true }));
}
