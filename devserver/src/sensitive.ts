// Spots text that looks like a credential before content is shared with a
// Team. Findings name only the kind of match, never the matched text.
interface Rule {
  kind: string;
  label: string;
  pattern: RegExp;
}

const RULES: Rule[] = [
  { kind: "private_key", label: "私钥", pattern: /-----BEGIN [A-Z ]*PRIVATE KEY-----/ },
  { kind: "cloud_access_key", label: "云服务访问密钥", pattern: /\b(?:AKIA|ASIA)[0-9A-Z]{16}\b/ },
  {
    kind: "api_key",
    label: "API 密钥",
    pattern: /\b(?:sk|pk|rk)[-_](?:live[-_]|test[-_]|proj[-_])?[A-Za-z0-9]{20,}\b/,
  },
  {
    kind: "access_token",
    label: "访问令牌",
    pattern: /\b(?:gh[pousr]_[A-Za-z0-9]{30,}|xox[abprs]-[A-Za-z0-9-]{10,}|glpat-[A-Za-z0-9_-]{20,})\b/,
  },
  { kind: "jwt", label: "JWT 令牌", pattern: /\beyJ[A-Za-z0-9_-]{8,}\.eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}/ },
  { kind: "bearer_token", label: "Bearer 令牌", pattern: /\bBearer\s+[A-Za-z0-9._~+/-]{20,}=*/i },
  { kind: "url_credentials", label: "带密码的地址", pattern: /\b[a-z][a-z0-9+.-]*:\/\/[^\s/:@]+:[^\s/@]+@/i },
  {
    kind: "password_assignment",
    label: "密码或密钥赋值",
    pattern:
      /(?:password|passwd|pwd|secret|api[_-]?key|access[_-]?token|密码|口令|密钥)\s*[:=：]\s*["']?[^\s"'{}]{6,}/i,
  },
];

export interface Finding {
  kind: string;
  label: string;
}

export function findSensitiveContent(...texts: string[]): Finding[] {
  const text = texts.join("\n");
  return RULES.filter((rule) => rule.pattern.test(text)).map(({ kind, label }) => ({ kind, label }));
}
