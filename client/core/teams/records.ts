// Decoding the service's Team records where their answers are read, one
// decoder for each kind: everything past this point reads typed fields.
import { isRecord, numberField, textField } from "../library/resource-record";
import type {
  ServiceRecord,
  TeamArtifact,
  TeamAuditEntry,
  TeamInstallation,
  TeamInvitation,
  TeamMember,
  TeamRelease,
  TeamSummary,
} from "../state";

// A Team without a text id and name cannot be shown or opened: none.
export function decodeTeamSummary(value: unknown): TeamSummary | null {
  if (!isRecord(value) || typeof value.id !== "string" || typeof value.name !== "string") return null;
  return {
    id: value.id,
    name: value.name,
    role: textField(value.role),
    member_count: numberField(value.member_count, 0),
    delete_after: textField(value.delete_after),
  };
}

export function decodeTeamMember(record: ServiceRecord): TeamMember {
  return {
    user_id: textField(record.user_id),
    role: textField(record.role),
    display_name: textField(record.display_name),
    email: textField(record.email),
  };
}

export function decodeTeamRelease(record: ServiceRecord): TeamRelease {
  return {
    id: textField(record.id),
    version: numberField(record.version, 0),
    created_at: textField(record.created_at),
    note: textField(record.note),
    source_release_id: textField(record.source_release_id),
  };
}

export function decodeTeamArtifact(record: ServiceRecord): TeamArtifact {
  return {
    id: textField(record.id),
    target: textField(record.target),
    status: textField(record.status),
    sha256: textField(record.sha256),
  };
}

export function decodeTeamInvitation(record: ServiceRecord): TeamInvitation {
  return {
    id: textField(record.id),
    role: textField(record.role),
    use_count: numberField(record.use_count, 0),
    max_uses: numberField(record.max_uses, 1),
    expires_at: textField(record.expires_at),
    revoked_at: textField(record.revoked_at),
  };
}

export function decodeTeamInstallation(record: ServiceRecord): TeamInstallation {
  return {
    id: textField(record.id),
    target: textField(record.target),
    version: numberField(record.version, 0),
    status: textField(record.status),
    installed_at: textField(record.installed_at),
  };
}

export function decodeTeamAuditEntry(record: ServiceRecord): TeamAuditEntry {
  return {
    action: textField(record.action),
    entity: textField(record.entity),
    entity_id: textField(record.entity_id),
    created_at: textField(record.created_at),
  };
}
