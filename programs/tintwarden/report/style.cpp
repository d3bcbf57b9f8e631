#include "report/style.h"

namespace tintwarden::cli {

// Sizes follow the user's font size; every colour pair of text and
// background has a contrast of at least 7:1 (muted text at least 4.5:1).
// Nothing is told by colour alone: a recommendation is also bold and
// marked in words.
const std::string_view kReportStyle = R"css(
:root {
  color-scheme: light dark;
  --fg: #1b1e23; --muted: #4f5661; --bg: #ffffff; --panel: #f3f5f7;
  --line: #d3d8de; --strong-line: #9aa3ad; --rec-bg: #fff3cc; --rec-line: #7a5600;
  --swatch-edge: rgba(0, 0, 0, 0.28);
}
@media (prefers-color-scheme: dark) {
  :root {
    --fg: #e9ebee; --muted: #b4bbc4; --bg: #15171b; --panel: #1f2328;
    --line: #373d45; --strong-line: #5d6671; --rec-bg: #3b3000; --rec-line: #e6b94a;
    --swatch-edge: rgba(255, 255, 255, 0.35);
  }
}
*, *::before, *::after { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0; background: var(--bg); color: var(--fg);
  font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", "Liberation Sans", "Helvetica Neue", Arial, sans-serif;
  font-size: 1rem; line-height: 1.5;
}
header, main, footer { max-width: 80rem; margin: 0 auto; padding: 0 1rem; }
header { padding-top: 1.5rem; }
h1 { font-size: 1.8rem; line-height: 1.2; margin: 0 0 0.25rem; font-weight: 650; letter-spacing: -0.01em; }
h1 .name { display: block; font-size: 1.15rem; font-weight: 500; color: var(--muted); margin-top: 0.35rem; }
h1 .name, .facts dd, .verdicts li, .pair .filters { overflow-wrap: anywhere; }
h2 { font-size: 1.35rem; line-height: 1.3; margin: 2.5rem 0 0.75rem; padding-bottom: 0.3rem; border-bottom: 2px solid var(--line); }
h3 { font-size: 1.1rem; margin: 1.75rem 0 0.5rem; }
p { margin: 0.5rem 0; max-width: 48rem; }
.lead { color: var(--muted); }
code, .hex, .code { font-family: ui-monospace, "SFMono-Regular", "DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace; font-size: 0.9em; }
.facts { display: grid; grid-template-columns: repeat(auto-fill, minmax(13rem, 1fr)); gap: 0.5rem 1.5rem; margin: 1.25rem 0 0; padding: 0.9rem 1rem; background: var(--panel); border: 1px solid var(--line); border-radius: 8px; }
.facts div { min-width: 0; }
.facts dt { font-size: 0.8rem; text-transform: uppercase; letter-spacing: 0.05em; color: var(--muted); }
.facts dd { margin: 0; font-weight: 600; }
.verdicts { list-style: none; padding: 0; margin: 0.75rem 0 1.25rem; }
.verdicts li { padding: 0.45rem 0.75rem; border-left: 4px solid var(--strong-line); background: var(--panel); margin-bottom: 0.4rem; border-radius: 0 6px 6px 0; }
.scroll { overflow-x: auto; border: 1px solid var(--line); border-radius: 8px; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 0.5rem 0.75rem; text-align: left; vertical-align: top; border-bottom: 1px solid var(--line); }
tbody tr:last-child > * { border-bottom: 0; }
thead th { background: var(--panel); font-weight: 600; vertical-align: bottom; }
.scores { min-width: 42rem; }
.scores thead th { text-align: right; }
.scores thead th:first-child { text-align: left; }
.scores .group { text-align: center; border-bottom: 1px solid var(--line); }
.scores td { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.scores tbody th { font-weight: 500; white-space: nowrap; position: sticky; left: 0; z-index: 1; background: var(--bg); }
.code { display: inline-block; min-width: 1.6em; margin-right: 0.4rem; padding: 0 0.3em; text-align: center; border: 1px solid var(--line); border-radius: 4px; color: var(--muted); }
.reference > * { border-top: 3px double var(--strong-line); }
.note { display: block; font-size: 0.85rem; font-style: italic; color: var(--muted); font-weight: 400; white-space: normal; }
.per-viewer { display: block; font-size: 0.9rem; }
.rec { background: var(--rec-bg); box-shadow: inset 0 0 0 2px var(--rec-line); }
.rec strong { font-weight: 750; }
.mark { display: block; font-weight: 700; font-size: 0.85rem; white-space: nowrap; }
.glossary { display: grid; grid-template-columns: max-content 1fr; gap: 0.25rem 1rem; margin: 1rem 0 0; max-width: 52rem; font-size: 0.95rem; }
.glossary dt { font-weight: 600; }
.glossary dd { margin: 0; color: var(--muted); }
.grid { min-width: 52rem; table-layout: fixed; }
.grid thead th { text-align: center; }
.grid thead th:first-child { width: 14rem; text-align: left; }
.grid tbody th { font-weight: 600; overflow-wrap: break-word; }
.viewer-label { display: none; }
.grid td { padding: 0.6rem; }
figure { margin: 0; }
figure img { display: block; width: 100%; max-width: 100%; height: auto; border: 1px solid var(--line); border-radius: 3px; }
img.pixelated { image-rendering: pixelated; }
figcaption { margin-top: 0.35rem; font-size: 0.85rem; color: var(--muted); font-variant-numeric: tabular-nums; }
figcaption span { display: inline-block; margin-right: 0.6rem; }
.rec figcaption { color: var(--fg); }
.rec figcaption .mark { display: block; white-space: normal; }
.strip { display: flex; flex-wrap: wrap; gap: 3px; }
.strip span { width: 1.4rem; height: 1.4rem; border-radius: 3px; box-shadow: inset 0 0 0 1px var(--swatch-edge); }
.pairs { list-style: none; padding: 0; margin: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(20rem, 1fr)); gap: 0.75rem; }
.pair { display: flex; gap: 0.9rem; align-items: flex-start; padding: 0.75rem 0.9rem; border: 1px solid var(--line); border-radius: 8px; min-width: 0; }
.pair .colours { display: flex; gap: 0.35rem; flex: none; }
.pair .colour { display: flex; flex-direction: column; align-items: center; gap: 0.2rem; }
.pair .colour span { width: 2.6rem; height: 2.6rem; border-radius: 4px; box-shadow: inset 0 0 0 1px var(--swatch-edge); }
.pair .hex { font-size: 0.78rem; color: var(--muted); }
.pair .details { margin: 0; font-size: 0.92rem; min-width: 0; font-variant-numeric: tabular-nums; }
.pair .numbers { display: flex; flex-wrap: wrap; gap: 0 0.9rem; margin-bottom: 0.3rem; }
.pair .numbers span { white-space: nowrap; }
.pair .numbers b { font-weight: 650; }
.pair .rank { font-weight: 700; margin-right: -0.4rem; }
.pair .filters { color: var(--muted); }
.pair .filters span { white-space: nowrap; }
.none-confused { padding: 0.6rem 0.75rem; background: var(--panel); border-radius: 6px; }
.more { color: var(--muted); font-style: italic; }
footer { margin-top: 3rem; padding-top: 1rem; padding-bottom: 2rem; border-top: 1px solid var(--line); color: var(--muted); font-size: 0.9rem; }
@media (max-width: 40rem) {
  h1 { font-size: 1.45rem; }
  h2 { margin-top: 2rem; }
  .pairs { grid-template-columns: 1fr; }
  /* Each row of the score table becomes a card: the filter, its three
     gains side by side, then its cost and merged pairs, each labelled. */
  .scores, .scores tbody, .scores tr, .scores th, .scores td { display: block; min-width: 0; }
  .scores thead { display: none; }
  .scores tbody tr { display: grid; grid-template-columns: repeat(3, minmax(0, 1fr)); gap: 0.2rem 0.4rem; padding: 0.6rem 0.6rem 0.7rem; border-bottom: 1px solid var(--line); }
  .scores tbody tr:last-child { border-bottom: 0; }
  .scores tbody tr > * { border: 0; padding: 0.2rem 0.35rem; text-align: left; white-space: normal; }
  .scores tbody th { grid-column: 1 / -1; position: static; font-weight: 600; }
  .scores tbody tr.reference { border-top: 3px double var(--strong-line); }
  .scores tbody tr.reference > * { border-top: 0; }
  .scores td::before { content: attr(data-label); display: block; font-size: 0.75rem; color: var(--muted); }
  .scores .mark { white-space: normal; font-size: 0.74rem; }
  .scores .cost, .scores .merged { font-size: 0.9rem; }
  .scores .cost::before, .scores .merged::before { display: inline; font-size: inherit; margin-right: 0.35rem; }
  .scores .merged { grid-column: 2 / span 2; }
  .scores .per-viewer { display: inline; margin-right: 0.5rem; }
  .scores .reference .cost, .scores .reference .merged { grid-column: 1 / -1; }
  .pair { flex-direction: column; gap: 0.5rem; }
  /* Each row of the grid becomes a heading over its four pictures, two by
     two, each picture labelled with its viewer. */
  .grid, .grid tbody, .grid tr, .grid th, .grid td { display: block; min-width: 0; }
  .grid thead { display: none; }
  .grid tbody tr { display: grid; grid-template-columns: 1fr 1fr; gap: 0.6rem 0.6rem; padding: 0.75rem; border-bottom: 1px solid var(--line); }
  .grid tbody tr:last-child { border-bottom: 0; }
  .grid tbody tr > * { border-bottom: 0; padding: 0.3rem; }
  .grid tbody tr.reference { border-top: 3px double var(--strong-line); }
  .grid tbody tr.reference > * { border-top: 0; }
  .grid tbody th { grid-column: 1 / -1; }
  .grid tbody th .note { display: inline; margin-left: 0.4rem; }
  .viewer-label { display: block; font-size: 0.8rem; font-weight: 600; margin-bottom: 0.2rem; }
  .glossary { grid-template-columns: 1fr; }
  .glossary dd { margin-bottom: 0.4rem; }
}
)css";

}  // namespace tintwarden::cli
