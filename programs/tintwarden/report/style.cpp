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
h1 .name, .facts dd, .verdicts li { overflow-wrap: anywhere; }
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
.pairs { list-style: none; padding: 0; margin: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(min(100%, 34rem), 1fr)); gap: 0.75rem; }
.pair { padding: 0.7rem 0.9rem 0.8rem; border: 1px solid var(--line); border-radius: 8px; min-width: 0; font-variant-numeric: tabular-nums; }
.pair-head { margin: 0 0 0.5rem; font-size: 0.92rem; color: var(--muted); }
.pair .rank { font-weight: 700; color: var(--fg); }
.band { display: inline-block; padding: 0 0.4em; border-radius: 4px; font-size: 0.85rem; font-weight: 650; border: 1px solid currentColor; color: var(--fg); }
.band-confused { border-style: solid; border-width: 2px; }
.band-weak { border-style: dashed; }
.band-clear { border-style: dotted; color: var(--muted); }
.views { display: grid; grid-template-columns: repeat(3, minmax(0, 1fr)); grid-template-rows: auto auto auto; gap: 0 0.6rem; }
/* The three views share rows, so that their swatches line up whatever
   their titles' length. */
.view { min-width: 0; display: grid; grid-row: span 3; grid-template-rows: subgrid; align-content: start; }
.view-title { align-self: end; margin: 0 0 0.3rem; font-size: 0.8rem; line-height: 1.3; color: var(--muted); overflow-wrap: anywhere; }
.view-title b { color: var(--fg); font-weight: 650; }
.two { display: flex; gap: 0.3rem; }
.colour { display: flex; flex-direction: column; align-items: flex-start; gap: 0.15rem; min-width: 0; }
.swatch { display: block; width: 3rem; height: 2.4rem; border-radius: 4px; box-shadow: inset 0 0 0 1px var(--swatch-edge); }
.hex { font-size: 0.74rem; color: var(--muted); }
.measure { margin: 0.3rem 0 0; font-size: 0.88rem; }
.measure b { font-weight: 650; }
.pair .filters { margin: 0.55rem 0 0; font-size: 0.85rem; color: var(--muted); max-width: none; overflow-wrap: anywhere; }
.pair .filters span { white-space: nowrap; }
.pair .filters .recoloured { white-space: normal; }
.cost-scale { margin: 1.25rem 0 0; max-width: 52rem; }
.cost-scale figcaption { font-weight: 600; font-size: 0.95rem; color: var(--fg); margin: 0 0 0.4rem; }
.cost-scale ol { list-style: none; margin: 0; padding: 0; display: grid; grid-template-columns: repeat(4, minmax(0, 1fr)); border: 1px solid var(--line); border-radius: 8px; overflow: hidden; }
.cost-scale li { padding: 0.45rem 0.6rem; border-left: 1px solid var(--line); font-size: 0.85rem; line-height: 1.35; }
.cost-scale li:first-child { border-left: 0; }
.cost-scale li b, .cost-scale li span { display: block; }
.cost-scale li span { color: var(--muted); }
.cost-scale li span:nth-of-type(1) { color: var(--fg); font-variant-numeric: tabular-nums; }
.scale-word { display: block; font-size: 0.8rem; color: var(--muted); }
.chips { list-style: none; margin: 0; padding: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(5.6rem, 1fr)); gap: 4px; }
.chips li { min-height: 2.9rem; padding: 0.3rem 0.4rem; border-radius: 4px; box-shadow: inset 0 0 0 1px var(--swatch-edge); display: flex; flex-direction: column; justify-content: flex-end; line-height: 1.2; }
.chips code { font-size: 0.78rem; }
.chips-label { margin: 0.5rem 0 0.2rem; font-size: 0.8rem; color: var(--muted); }
.chips .share { font-size: 0.72rem; font-variant-numeric: tabular-nums; }
.palette h3 { display: flex; flex-wrap: wrap; align-items: baseline; gap: 0 0.6rem; font-size: 1rem; margin: 1.25rem 0 0.45rem; }
.palette h3 .note { display: inline; }
.grid a.open { display: block; cursor: zoom-in; }
.full-title { display: none; }
/* A picture opened full size covers the screen, no larger than it was
   made; the close link goes back to the grid. */
figure:target { position: fixed; inset: 0; z-index: 10; margin: 0; padding: 0.75rem; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 0.5rem; background: rgba(12, 14, 17, 0.97); color: #f3f5f7; }
figure:target .viewer-label { display: none; }
figure:target .full-title { display: flex; gap: 1rem; align-items: baseline; justify-content: space-between; width: 100%; max-width: none; margin: 0; font-weight: 600; }
figure:target .close { color: #ffffff; background: #2d333b; padding: 0.3rem 0.9rem; border-radius: 6px; border: 1px solid #9aa3ad; text-decoration: none; font-weight: 650; }
figure:target .close:focus-visible, .grid a.open:focus-visible { outline: 3px solid #e6b94a; outline-offset: 2px; }
figure:target a.open { display: flex; flex: 1 1 auto; min-height: 0; width: 100%; align-items: center; justify-content: center; cursor: default; }
figure:target img { width: auto; height: auto; max-width: 100%; max-height: 100%; border: 0; border-radius: 0; }
figure:target img.pixelated { width: 100%; height: 100%; object-fit: contain; }
figure:target figcaption, .rec figure:target figcaption { color: #e9ebee; }
.none-confused { padding: 0.6rem 0.75rem; background: var(--panel); border-radius: 6px; }
.more { color: var(--muted); font-style: italic; }
footer { margin-top: 3rem; padding-top: 1rem; padding-bottom: 2rem; border-top: 1px solid var(--line); color: var(--muted); font-size: 0.9rem; }
@media (max-width: 40rem) {
  h1 { font-size: 1.45rem; }
  h2 { margin-top: 2rem; }
  .views { column-gap: 0.45rem; }
  .swatch { width: 2.35rem; height: 2.2rem; }
  .hex { font-size: 0.68rem; }
  .cost-scale ol { grid-template-columns: repeat(2, minmax(0, 1fr)); }
  .cost-scale li:nth-child(3) { border-left: 0; }
  .cost-scale li:nth-child(n+3) { border-top: 1px solid var(--line); }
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
  .scores .scale-word { display: inline; margin-left: 0.2rem; font-size: inherit; }
  .scores .reference .cost, .scores .reference .merged { grid-column: 1 / -1; }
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
