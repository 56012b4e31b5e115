// A signed-in client: a guest session on the test service, held in `state`
// as sign-in leaves it.
import { apiRequest } from "../../../../client/core/platform/api";
import { randomUrlToken } from "../../../../client/core/platform/crypto";
import { state, type UserRecord } from "../../../../client/core/state";

export async function signInAsGuest(): Promise<{ accessToken: string; csrfToken: string; deviceKey: string }> {
  state.deviceKey = randomUrlToken(32);
  const session = await apiRequest("/auth/guest", { method: "POST" }, false);
  state.accessToken = session.access_token as string;
  state.csrfToken = session.csrf_token as string;
  state.user = session.user as UserRecord;
  return { accessToken: state.accessToken, csrfToken: state.csrfToken, deviceKey: state.deviceKey };
}
