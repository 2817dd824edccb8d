#!/usr/bin/env bash
# Seeds the operator program's settings file as the program wrote it with its
# start values: the eight slots get the addresses PREFIX.1 ... PREFIX.8 (or,
# with a full address, that one in slot 0 alone), both thread priorities 3,
# and a readable graph: a black background, AD0 yellow, AD1 green, channel 6
# magenta and channel 7 cyan (colours are red + 256 * green + 65536 * blue).
#   tools/seed-settings.sh SETTINGS_FILE PREFIX|ADDRESS
set -euo pipefail
settings="$1"
address="$2"
awk -v address="$address" 'BEGIN { slot = 0; n = split(address, parts, ".") }
  { sub(/\r$/, "") }
  /^IP Address :/ {
    slot++
    if (n == 3) $0 = "IP Address : " address "." slot
    else if (slot == 1) $0 = "IP Address : " address
  }
  /^AD0_CHAN_0_CLR:/ { $0 = "AD0_CHAN_0_CLR:65535" }
  /^AD1_CHAN_0_CLR:/ { $0 = "AD1_CHAN_0_CLR:65280" }
  /^AD6_CHAN_CLR:/ { $0 = "AD6_CHAN_CLR:16711935" }
  /^AD7_CHAN_CLR:/ { $0 = "AD7_CHAN_CLR:16776960" }
  /^NETWORK_EVENT_THREAD_PRIORITY :/ { $0 = "NETWORK_EVENT_THREAD_PRIORITY :3" }
  /^NETWORK_POLL_THREAD_PRIORITY :/ { $0 = "NETWORK_POLL_THREAD_PRIORITY :3" }
  /^GRAPH_BKG_COLOR:/ { $0 = "GRAPH_BKG_COLOR:0" }
  { printf "%s\r\n", $0 }' "$settings" >"$settings.seed"
mv "$settings.seed" "$settings"
