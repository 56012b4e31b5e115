// The values last filled into an item's variables, offered again the next
// time its detail view opens. They may be private, so they live only in the
// host's store on this device, per account (never synced, never in
// client-side storage); names that look secret are never remembered.
import { REMEMBER_VALUES_OFF_KEY_PREFIX } from "../constants";
import { invoke } from "../platform/host";
import { setNotice } from "../notices";
import { accountStorageKey, readStored, removeStored, writeStored } from "../platform/storage";
import { render } from "../render";
import { state, storageAccountId } from "../state";
import type { VariableValues } from "./handover";

// Contained anywhere in a name, case-insensitively.
const SECRET_PARTS = ["密码", "口令", "密钥", "令牌", "password", "passwd", "secret", "token"];

// The name's Latin words: split at anything but letters and digits and at
// camel-case joints ("apiKey", "APIKey" → "api", "key").
function latinWords(name: string): string[] {
  return (name.match(/[A-Z]+(?![a-z])|[A-Z]?[a-z]+|[0-9]+/g) ?? []).map((word) => word.toLowerCase());
}

// A variable whose value is likely a credential. "key" counts only as a
// whole word (`api key`, `api_key`, `API-Key`, not `keyword` or `monkey`);
// its plural counts too, since `api_keys` holds keys just the same and a
// value left unremembered costs only its retyping.
export function isSecretVariableName(name: string): boolean {
  const lower = name.toLowerCase();
  if (SECRET_PARTS.some((part) => lower.includes(part))) return true;
  return latinWords(name).some((word) => word === "key" || word === "keys");
}

// The remembered values of an item, none when the setting is off.
export function rememberedValuesOf(id: string): VariableValues | null {
  return state.rememberValues ? (state.rememberedValues[id] ?? null) : null;
}

// The rendered forms take the new values only when the set changes as a
// whole (loaded, forgotten): what the user typed otherwise stays.
function replaceRememberedValues(values: Record<string, VariableValues>): void {
  state.rememberedValues = values;
  state.rememberedValuesRevision += 1;
}

function withoutItem(id: string): Record<string, VariableValues> {
  const rest = { ...state.rememberedValues };
  delete rest[id];
  return rest;
}

function parsedValues(text: unknown): Record<string, VariableValues> {
  const parsed: unknown = typeof text === "string" ? JSON.parse(text) : null;
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return {};
  return parsed as Record<string, VariableValues>;
}

// After the store is bound to the signed-in account: its setting and values.
// A store that cannot answer leaves nothing to offer, and the sign-in goes on.
export async function loadRememberedValues(): Promise<void> {
  state.rememberValues = readStored(accountStorageKey(REMEMBER_VALUES_OFF_KEY_PREFIX, storageAccountId())) !== "1";
  let values: Record<string, VariableValues> = {};
  if (state.rememberValues) {
    try {
      values = parsedValues(await invoke("local_db_list_remembered_values"));
    } catch {
      values = {};
    }
  }
  replaceRememberedValues(values);
}

// The values the user has just used the item with, without secret-looking
// names and empty fields. Kept in memory at once; a store that refuses them
// only costs their offer after a restart.
export function rememberUsedValues(id: string, values: VariableValues | undefined): void {
  if (!state.rememberValues || !values) return;
  const kept = Object.fromEntries(
    Object.entries(values).filter(([name, value]) => value !== "" && !isSecretVariableName(name)),
  );
  if (Object.keys(kept).length === 0) return;
  state.rememberedValues = { ...state.rememberedValues, [id]: kept };
  invoke("local_db_remember_values", { playbookId: id, valuesJson: JSON.stringify(kept) }).catch(() => undefined);
}

// An item gone for good (its deletion applied, or made elsewhere) takes its
// values along. Not on the user's deletion itself, which can still be undone.
export function dropRememberedValues(id: string): void {
  if (!Object.hasOwn(state.rememberedValues, id)) return;
  state.rememberedValues = withoutItem(id);
  invoke("local_db_forget_values", { playbookId: id }).catch(() => undefined);
}

// Forgets one item's values, or with no id every item's of the account.
export async function forgetRememberedValues(id?: string): Promise<boolean> {
  try {
    await invoke("local_db_forget_values", id === undefined ? {} : { playbookId: id });
  } catch {
    setNotice("无法清除记住的值，请重试。", "error");
    return false;
  }
  replaceRememberedValues(id === undefined ? {} : withoutItem(id));
  setNotice("已清除记住的值。", "success");
  return true;
}

// Switched off, nothing is recorded or offered, and what is stored goes: the
// user who turns it off does not want the values kept.
export async function setRememberValues(on: boolean): Promise<void> {
  const key = accountStorageKey(REMEMBER_VALUES_OFF_KEY_PREFIX, storageAccountId());
  if (on) {
    removeStored(key);
    state.rememberValues = true;
    render();
    return;
  }
  if (!(await forgetRememberedValues())) {
    render();
    return;
  }
  writeStored(key, "1");
  state.rememberValues = false;
  render();
}
