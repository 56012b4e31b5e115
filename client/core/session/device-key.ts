// The key that identifies this installation to the service. It is made once
// and kept in the credential store; the host's atomic get-or-create makes
// two racing starts agree on one key.
import { DEVICE_KEY_PATTERN, DEVICE_KEYCHAIN_ACCOUNT } from "../constants";
import { randomUrlToken } from "../platform/crypto";
import { invoke } from "../platform/host";

export const DEVICE_KEY_SAVE_FAILED = "桌面设备身份保存失败，请重新启动客户端";

function isDeviceKey(value: unknown): value is string {
  return typeof value === "string" && DEVICE_KEY_PATTERN.test(value);
}

export async function getDesktopDeviceKey(): Promise<string> {
  const stored = await invoke<unknown>("desktop_keychain_get", { account: DEVICE_KEYCHAIN_ACCOUNT });
  if (isDeviceKey(stored)) return stored;
  const kept = await invoke<unknown>("desktop_keychain_get_or_create", {
    account: DEVICE_KEYCHAIN_ACCOUNT,
    candidate: randomUrlToken(32),
  });
  if (isDeviceKey(kept)) return kept;
  throw new Error(DEVICE_KEY_SAVE_FAILED);
}
