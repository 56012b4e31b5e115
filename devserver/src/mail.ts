// Outgoing e-mail lands in a mailbox table instead of the internet; the
// developer and the tests read it through the dev controls. Mail holds
// working one-time links, so it is as sensitive as a real inbox.
import { isoTime, type App } from "./app.js";
import { ApiError } from "./http.js";

export type MailPurpose = "verify" | "reset";

export interface Mail {
  to: string;
  purpose: MailPurpose;
  subject: string;
  text: string;
  link: string;
}

export function sendMail(app: App, mail: Mail): void {
  if (app.faults.settings.fail_mail) throw new ApiError(502, "EMAIL_DELIVERY_FAILED", "邮件发送失败，请稍后重试。");
  app.db
    .prepare("INSERT INTO mail (recipient, purpose, subject, text, link, created_at) VALUES (?, ?, ?, ?, ?, ?)")
    .run(mail.to, mail.purpose, mail.subject, mail.text, mail.link, isoTime(app));
}

export interface StoredMail extends Mail {
  id: number;
  created_at: string;
}

export function listMail(app: App, recipient?: string): StoredMail[] {
  const rows = (
    recipient
      ? app.db.prepare("SELECT * FROM mail WHERE recipient = ? ORDER BY id DESC").all(recipient.toLowerCase())
      : app.db.prepare("SELECT * FROM mail ORDER BY id DESC").all()
  ) as (Omit<StoredMail, "to"> & { recipient: string })[];
  return rows.map(({ recipient: to, ...rest }) => ({ ...rest, to }));
}
