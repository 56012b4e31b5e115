// The launcher's search: which items a query finds, in which order, and
// what the rows mark.
import { describe, expect, it } from "vitest";

import type { Resource } from "../../client/core/library/resource-record";
import { highlightRanges } from "../../client/core/search/highlight";
import { characterPairs, mayHold } from "../../client/core/search/pairs";
import { MAX_TERMS, MAX_TERM_LENGTH, parseQuery, withoutFilter } from "../../client/core/search/query";
import { rankItems, searchSpace } from "../../client/core/search/rank";

function item(id: string, fields: Partial<Resource> = {}): Resource {
  return { id, title: id, body: "", ...fields };
}

function search(items: readonly Resource[], text: string): string[] {
  return rankItems(searchSpace(items), null, parseQuery(text)).ranked.map((found) => found.id);
}

const LIBRARY: readonly Resource[] = [
  item("reply", { title: "客户回复邮件", tags: ["客服"], description: "回复客户的投诉与咨询" }),
  item("bank", { title: "银行对账说明", tags: ["财务"] }),
  item("action", { title: "行动计划", tags: ["计划"] }),
  item("important", { title: "重要通知", tags: ["通知"] }),
  item("again", { title: "重新整理会议纪要", tags: ["会议"] }),
  item("green", { title: "绿色出行倡议" }),
  item("prompt", { title: "Prompt polish", tags: ["writing"], kind: "prompt" }),
  item("skill", { title: "Release checklist", tags: ["release"], kind: "content_skill", body: "Check every prompt twice." }),
  item("review", { title: "Code review", tags: ["engineering", "review"], description: "Review a pull request" }),
  item("notes", { title: "Meeting notes", description: "notes for the weekly review", body: "Customer REPLY template" }),
];

describe("finding items", () => {
  it.each([
    // Every word must match, anywhere, in any order.
    ["客户 回复", ["reply"]],
    ["回复 客户", ["reply"]],
    ["review pull", ["review"]],
    ["review 客户", []],
    // Case does not matter, in any field.
    ["CUSTOMER reply", ["notes"]],
    // Pinyin: full syllables, initials, a mix, a syllable typed in part.
    ["kehu", ["reply"]],
    ["khhf", ["reply"]],
    ["kehuhf", ["reply"]],
    ["kehuhui", ["reply"]],
    ["kh hf", ["reply"]],
    // A character with several readings matches by each of them.
    ["yinhang", ["bank"]],
    ["xingdong", ["action"]],
    ["zhongyao", ["important"]],
    ["chongxin", ["again"]],
    // zh/ch/sh as one initial, and ü typed as v or u.
    ["zhytzh", ["important"]],
    ["lvse", ["green"]],
    ["luse", ["green"]],
    // Pinyin of tags too.
    ["caiwu", ["bank"]],
    // Typing mistakes in words of four or more characters, in the title,
    // tags and description (not the body).
    ["promtp", ["prompt"]],
    ["relaese", ["skill"]],
    ["reveiw", ["review", "notes"]],
    ["prmo", ["prompt"]],
    ["cdoe", ["review"]],
    ["rveiwe", []], // two mistakes
    ["xrompt", []], // the first letter wrong
    ["promtp polish", ["prompt"]],
    // A short word never matches with a mistake.
    ["cdo", []],
    // Filters: a tag (its start is enough) and a kind, with or without words.
    ["#review", ["review"]],
    ["#rev", ["review"]],
    ["#REVIEW code", ["review"]],
    ["#客服", ["reply"]],
    ["#review notes", []],
    ["kind:skill", ["skill"]],
    ["kind:sk prompt", ["skill"]],
    ["kind:prompt prompt", ["prompt"]],
    // A filter being typed filters nothing yet.
    ["# kind: code", ["review"]],
  ])("%s", (query, expected) => {
    expect(search(LIBRARY, query)).toEqual(expected);
  });

  it("ranks title over tags over description over body, then the whole word over its start over its inside", () => {
    const items = [
      item("body", { title: "x", body: "the note" }),
      item("description", { title: "x", description: "a note" }),
      item("tag", { title: "x", tags: ["note"] }),
      item("inside", { title: "keynote" }),
      item("start", { title: "notebook" }),
      item("word", { title: "weekly note" }),
    ];
    expect(search(items, "note")).toEqual(["word", "start", "inside", "tag", "description", "body"]);
    // A Chinese word starting the title or a tag counts as a word start.
    const chinese = [item("inside", { title: "整理客户" }), item("tag", { title: "x", tags: ["客户回访"] }), item("start", { title: "客户名单" })];
    expect(search(chinese, "客户")).toEqual(["start", "inside", "tag"]);
    expect(search(chinese, "kh")).toEqual(["start", "inside", "tag"]);
  });

  it("sums the words' scores, and breaks ties with favourites, then the given order of recent use", () => {
    const items = [
      item("recent", { title: "weekly report" }),
      item("favourite", { title: "weekly report", favorite: true }),
      item("both-in-title", { title: "weekly plan report", favorite: false }),
      item("older", { title: "weekly", body: "report" }),
    ];
    expect(search(items, "weekly report")).toEqual(["favourite", "recent", "both-in-title", "older"]);
  });

  it("prefers exact matches: a mistake is forgiven only when no item matches as typed", () => {
    const items = [item("typo", { title: "prompt" }), item("exact", { title: "promtp notes" })];
    expect(search(items, "promtp")).toEqual(["exact"]);
  });

  it("is one character matched in the title and tags only", () => {
    const items = [item("title", { title: "Xray" }), item("body", { title: "y", body: "x x x" })];
    expect(search(items, "x")).toEqual(["title"]);
    expect(search(items, "xx")).toEqual([]);
  });

  it.each([
    ["regular-expression characters", ".*(?[\\]^$|{}+", [item("odd", { title: "a .*(?[\\]^$|{}+ b" })], ["odd"]],
    ["a 10,000-character query", "客".repeat(10_000), [item("a", { title: "客户" })], []],
    ["a lone surrogate", "\ud800", [item("a", { title: "bad \ud800 text" }), item("b", { title: "客户" })], ["a"]],
    ["direction marks around a word", "\u200f客户\u200e", [item("a", { title: "客户" })], ["a"]],
    ["a long run of one pinyin letter over a long run of one character", "a".repeat(64), [item("a", { title: "阿".repeat(200) })], ["a"]],
    ["a long term that a long title spells all but the end of", "a".repeat(60) + "x", [item("a", { title: "阿".repeat(200) })], []],
  ])("takes %s without an exception and within bounds", (_name, query, items, expected) => {
    expect(search(items, query)).toEqual(expected);
  });

  it("bounds the words of a query", () => {
    const query = parseQuery(`${"x".repeat(500)} ${Array.from({ length: 40 }, (_, n) => `w${n}`).join(" ")}`);
    expect(query.terms).toHaveLength(MAX_TERMS);
    expect(query.terms[0]).toHaveLength(MAX_TERM_LENGTH);
  });
});

describe("ruling out bodies by their pairs of characters", () => {
  it("never rules out a body that holds the word, whatever its case or script", () => {
    const seed = Number(process.env.SEARCH_SEED ?? Date.now() % 100_000);
    console.log(`body pairs seed: ${seed}`);
    let state = seed;
    const random = () => {
      state = (Math.imul(state, 1_103_515_245) + 12_345) >>> 0;
      return state / 2 ** 32;
    };
    const alphabet = [..."abcXYZ 01,.客户回复ÉéİıßΣσς\u200f"];
    for (let run = 0; run < 300; run += 1) {
      const body = Array.from({ length: 5 + Math.floor(random() * 60) }, () => alphabet[Math.floor(random() * alphabet.length)]).join("");
      const start = Math.floor(random() * body.length);
      const word = body.slice(start, start + 2 + Math.floor(random() * 6)).toLowerCase();
      if (new RegExp(word.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), "i").test(body)) {
        expect(mayHold(characterPairs(body), word), `${JSON.stringify(word)} in ${JSON.stringify(body)}`).toBe(true);
      }
    }
  });

  it("rules out a body that lacks a pair of the word", () => {
    const pairs = characterPairs("Customer REPLY template, 请先给结论");
    expect(["reply", "customer", "给结论", "e, 请"].map((word) => mayHold(pairs, word))).toEqual([true, true, true, true]);
    expect(["prompt", "回复", "zz"].map((word) => mayHold(pairs, word))).toEqual([false, false, false]);
  });
});

describe("filters in the query", () => {
  it("reads the filters as written and removes one from the text", () => {
    const text = "#Review  code kind:skill";
    expect(parseQuery(text)).toEqual({
      terms: ["code"],
      tags: ["review"],
      kind: "content_skill",
      filters: [
        { token: "#Review", kind: null },
        { token: "kind:skill", kind: "content_skill" },
      ],
    });
    expect(withoutFilter(text, "#Review")).toBe("code kind:skill");
    expect(withoutFilter(text, "kind:skill")).toBe("#Review code");
  });
});

describe("marks in a row", () => {
  it.each([
    ["客户回复邮件", ["khhf"], [[0, 4]]],
    ["客户回复邮件", ["kehu", "邮件"], [[0, 2], [4, 6]]],
    ["Weekly Note, notes", ["note"], [[7, 11], [13, 17]]],
    ["Prompt polish", ["promtp"], [[0, 6]]],
    ["Prompt polish", ["prompt", "prom"], [[0, 6]]],
    ["İstanbul notes", ["notes"], [[9, 14]]],
    ["nothing here", ["absent"], []],
  ])("marks %s for %j", (text, terms, expected) => {
    expect(highlightRanges(text, terms)).toEqual(expected);
  });
});
