// Pieces of markup that every item list and item page shares.
import { DESKTOP_PLATFORM, type DesktopPlatform } from "../core/constants";
import { desktopI18n } from "../core/i18n";
import type { Resource } from "../core/library/resource-record";
import { kindShortLabel, resourceIcon } from "../core/library/resource-labels";
import { html, type Interpolation, type Markup } from "./markup";

const NO_DESCRIPTION = "暂无说明";

export function kindBadge(kind: unknown): Markup {
  return html`<span class="badge ${kind === "content_skill" ? "skill" : "prompt"}">${kindShortLabel(kind)}</span>`;
}

// `colourPrompt` false leaves a prompt's icon without its colour (the catalog list).
export function resourceIconMarkup(item: { kind?: unknown }, colourPrompt = true): Markup {
  const colour = item.kind === "content_skill" ? "green" : colourPrompt ? "purple" : "";
  return html`<span class="resource-icon ${colour}" aria-hidden="true">${resourceIcon(item)}</span>`;
}

// The description is user content and stays protected from translation; its
// fallback is a fixed text and is translated.
export function descriptionText(item: Pick<Resource, "description">, className = "resource-sub"): Markup {
  return item.description
    ? html`<span class="${className}">${item.description}</span>`
    : html`<span class="no-description">${NO_DESCRIPTION}</span>`;
}

export interface EmptyState {
  glyph: string;
  heading: string;
  text: string;
  actions?: Interpolation;
}

export function emptyStateMarkup({ glyph, heading, text, actions }: EmptyState): Markup {
  return html`<div class="empty-state">
    <span class="empty-glyph" aria-hidden="true">${glyph}</span>
    <h3>${heading}</h3>
    <p>${text}</p>
    ${actions && html`<div class="empty-actions">${actions}</div>`}
  </div>`;
}

export function keyCap(keys: string): Markup {
  return html`<kbd class="key-cap">${keys}</kbd>`;
}

// A key with the command key, as this system names it: "Ctrl K", on macOS "⌘ K".
export function commandKeyCap(key: string, platform: DesktopPlatform = DESKTOP_PLATFORM): Markup {
  return keyCap(`${platform === "macos" ? "⌘" : "Ctrl"} ${key}`);
}

// The star of a personal item: its own button, with the state it toggles
// read out (pressed) and named.
export function favoriteToggle(item: Resource): Markup {
  const favorite = item.favorite === true;
  const name = desktopI18n.t(favorite ? "resource.removeFavorite" : "resource.addFavorite");
  return html`<button type="button" class="icon-button favorite-toggle${favorite ? " active" : ""}" data-action="toggle-favorite" data-id="${item.id}" aria-pressed="${favorite ? "true" : "false"}" aria-label="${name}" title="${name}">${favorite ? "★" : "☆"}</button>`;
}
