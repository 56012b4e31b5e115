// Field checks for request bodies; each failure names the field so the
// client (and a developer reading the answer) knows what to fix.
import { ApiError } from "./http.js";

export function invalid(field: string, message: string): ApiError {
  return new ApiError(400, "VALIDATION_FAILED", message, { field });
}

interface TextRule {
  max: number;
  allowEmpty?: boolean;
}

// A text field, trimmed. Absent counts as empty.
export function textField(body: Record<string, unknown>, field: string, rule: TextRule): string {
  const value = body[field] ?? "";
  if (typeof value !== "string") throw invalid(field, `字段 ${field} 必须是文本。`);
  const text = value.trim();
  if (!text && !rule.allowEmpty) throw invalid(field, `字段 ${field} 不能为空。`);
  if (text.length > rule.max) throw invalid(field, `字段 ${field} 不能超过 ${rule.max} 个字符。`);
  return text;
}

export function oneOf<T extends string>(value: unknown, field: string, allowed: readonly T[]): T {
  if (typeof value === "string" && (allowed as readonly string[]).includes(value)) return value as T;
  throw invalid(field, `字段 ${field} 必须是 ${allowed.join("、")} 之一。`);
}

export function integerField(value: unknown, field: string, min: number, max: number): number {
  if (typeof value === "number" && Number.isInteger(value) && value >= min && value <= max) return value;
  throw invalid(field, `字段 ${field} 必须是 ${min} 到 ${max} 之间的整数。`);
}

// A decimal integer from a query string.
export function integerParam(value: string | null, field: string, min: number, max: number, fallback?: number): number {
  if (value === null && fallback !== undefined) return fallback;
  if (value === null || !/^\d{1,15}$/.test(value)) throw invalid(field, `参数 ${field} 必须是整数。`);
  return integerField(Number(value), field, min, max);
}

export function requiredParam(query: URLSearchParams, field: string): string {
  const value = query.get(field)?.trim();
  if (!value) throw invalid(field, `缺少参数 ${field}。`);
  return value;
}

export const EMAIL_MAX = 254;

export function emailField(body: Record<string, unknown>): string {
  const email = textField(body, "email", { max: EMAIL_MAX }).toLowerCase();
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) throw invalid("email", "邮箱地址格式不正确。");
  return email;
}

export const PASSWORD_MIN = 8;
export const PASSWORD_MAX = 256;

// Passwords are taken exactly as typed: no trimming.
export function passwordField(body: Record<string, unknown>): string {
  const password = body.password;
  if (typeof password !== "string" || password.length < PASSWORD_MIN) {
    throw invalid("password", `密码至少需要 ${PASSWORD_MIN} 个字符。`);
  }
  if (password.length > PASSWORD_MAX) throw invalid("password", `密码不能超过 ${PASSWORD_MAX} 个字符。`);
  return password;
}
