"""The live dashboard of pulsetach-monitor --web: one poll loop through OpenOCD, served to every
open page as server-sent events, with the page and its chart library beside it."""
