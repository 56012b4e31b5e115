// Client-side key/value storage. It may be unavailable or fail at any time;
// reads then fall back and writes are skipped, so the in-memory values serve
// for the rest of the run. Never store library items or credentials here.

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The in-memory value still serves.
  }
}

export function removeStored(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // As for writes.
  }
}

// A per-account key: the prefix, a dot and the account (a user id or "anonymous").
export function accountStorageKey(prefix: string, account: string): string {
  return `${prefix}.${account}`;
}
