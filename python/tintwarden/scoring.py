"""Scores, palette checks, report pages and adapted palettes.

Their bindings (score, check, report and adapt, returning typed results
with the content of ``tintwarden score --json``) belong in this module and
are not exported yet: the scores are being reworked in the command first.
Until then ``python3 -m tintwarden score|check|report`` runs them.
"""
