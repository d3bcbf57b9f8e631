"""Checks every CSS named colour that tintwarden color reads against the
webcolors package (CSS3's 147 names; CSS4 added rebeccapurple, #663399).

Usage: python3 css_colors_oracle.py TINTWARDEN
"""
import subprocess
import sys

import webcolors

expected = dict(webcolors.CSS3_NAMES_TO_HEX)
expected["rebeccapurple"] = "#663399"
names = sorted(expected)
run = subprocess.run([sys.argv[1], "color", "none", *names], capture_output=True, text=True, check=False)
if run.returncode != 0:
    sys.exit(f"tintwarden color failed ({run.returncode}): {run.stderr}")
got = dict(line.split("\t")[:2] for line in run.stdout.splitlines())
wrong = [f"{name}: {got.get(name)} instead of {expected[name]}" for name in names if got.get(name) != expected[name]]
if wrong:
    sys.exit("\n".join(wrong))
print(f"{len(names)} named colours as webcolors has them")
