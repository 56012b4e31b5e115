// Requests whose answer opens or renews a session (the code exchange, the
// refresh). They go around apiRequest because they carry exactly their own
// headers, and their answer must hold an access token.
import { API_BASE_URL } from "../constants";
import { requestError, responsePayload, serviceUnavailable } from "../platform/request-error";

export async function requestSessionAnswer(
  path: string,
  init: { headers: Record<string, string>; body?: string },
): Promise<Record<string, unknown>> {
  let response: Response;
  try {
    response = await fetch(`${API_BASE_URL}${path}`, { method: "POST", headers: init.headers, body: init.body });
  } catch (cause) {
    throw serviceUnavailable(cause);
  }
  const payload = await responsePayload(response);
  if (!response.ok || typeof payload.access_token !== "string" || payload.access_token === "") {
    throw requestError(response, payload);
  }
  return payload;
}
