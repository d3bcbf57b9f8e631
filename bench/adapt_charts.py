"""Charts as people make them, for bench/adapt_images.sh: matplotlib's
defaults and the red/green status colours that deutans and protans
confuse.  Writes PNG files into the folder given."""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

folder = sys.argv[1]
rng = np.random.default_rng(7)

fig, ax = plt.subplots(figsize=(8, 5), dpi=100)
x = np.linspace(0, 10, 200)
for k in range(6):
    ax.plot(x, np.sin(x + k * 0.6) + k * 0.3, linewidth=2, label=f"series {k + 1}")
ax.legend()
ax.set_title("tab10 lines")
fig.savefig(f"{folder}/lines.png")

fig, ax = plt.subplots(figsize=(8, 5), dpi=100)
ax.bar(["passed", "failed", "flaky", "skipped"], [42, 7, 5, 3], color=["#22c55e", "#ef4444", "#f59e0b", "#94a3b8"])
ax.set_title("status bars")
fig.savefig(f"{folder}/status_bars.png")

fig, ax = plt.subplots(figsize=(6, 6), dpi=100)
ax.pie([35, 25, 20, 12, 8], labels=list("ABCDE"), colors=["#d62728", "#2ca02c", "#ff7f0e", "#8c564b", "#bcbd22"])
ax.set_title("pie")
fig.savefig(f"{folder}/pie.png")

fig, ax = plt.subplots(figsize=(7, 5), dpi=100)
for k, color in enumerate(["#e41a1c", "#4daf4a", "#377eb8", "#984ea3", "#ff7f00"]):
    points = rng.normal(loc=(k % 3, k // 3), scale=0.35, size=(120, 2))
    ax.scatter(points[:, 0], points[:, 1], s=18, color=color, label=f"group {k + 1}")
ax.legend()
ax.set_title("Set1 scatter")
fig.savefig(f"{folder}/scatter.png")

fig, ax = plt.subplots(figsize=(7, 5), dpi=100)
ax.stackplot(np.arange(12), rng.uniform(1, 4, size=(4, 12)), colors=["#4c72b0", "#dd8452", "#55a868", "#c44e52"])
ax.set_title("seaborn deep areas")
fig.savefig(f"{folder}/areas.png")
