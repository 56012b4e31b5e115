// Accounts made directly on the test service, as another device would.
import type { TestService } from "./service";

export const PASSWORD = "correct horse battery";

let accounts = 0;

async function ok(answer: Promise<{ status: number; body: Record<string, unknown> }>, what: string) {
  const { status, body } = await answer;
  if (status >= 300) throw new Error(`${what}: ${status} ${JSON.stringify(body)}`);
  return body;
}

export interface RemoteSession {
  token: string;
  csrf: string;
  deviceKey: string;
  userId: string;
  email: string;
}

// A verified account signed in on a device of its own.
export async function registeredAccount(service: TestService): Promise<RemoteSession> {
  accounts += 1;
  const email = `account${accounts}@example.test`;
  const deviceKey = `remote-device-key-${accounts}-${Date.now()}`;
  const guest = await ok(service.call("POST", "/auth/guest", { deviceKey }), "guest start");
  const bound = await ok(
    service.call("POST", "/auth/bind/register", {
      token: guest.access_token as string,
      csrf: guest.csrf_token as string,
      deviceKey,
      body: { email, password: PASSWORD, display_name: `Account ${accounts}` },
    }),
    "registration",
  );
  await service.dev("POST", "/verify-email", { email });
  return {
    token: bound.access_token as string,
    csrf: bound.csrf_token as string,
    deviceKey,
    userId: (bound.user as { id: string }).id,
    email,
  };
}

// Calls the service in the name of a remote session.
export function callAs(
  service: TestService,
  session: RemoteSession,
  method: string,
  path: string,
  body?: unknown,
): Promise<Record<string, unknown>> {
  return ok(service.call(method, path, { token: session.token, csrf: session.csrf, deviceKey: session.deviceKey, body }), `${method} ${path}`);
}
