#!/usr/bin/env bash
# Builds the tool and a small world for it to work on, then runs it.
#
#   scripts/demo.sh               set up, then run: in a window when there is a
#                                 display, otherwise the command-line upload
#                                 under Xvfb with a screenshot and a report
#   scripts/demo.sh --headless    the Xvfb run even when there is a display
#   scripts/demo.sh --setup-only  only (re)create the demo folder
#   --dir DIR (or TIVORA_DEMO_DIR) puts the demo somewhere else than demo/
#
# The demo folder, rebuilt on every run:
#   c/                         drive C: (the tool runs with its current folder here)
#   c/tivora/                  install folder c:\tivora: SERVIDORES.cfg, tolvane.fdb
#   c/dalmero/xuv/dalmero.fdb  ERP database
#   c/wamp/www/tivora/imgarti/ web folder of the pictures
#   fotos/                     the pictures as stored in the ERP, to compare
#   registry.reg, tivora.ini   registry and settings (mode 600, generated passwords)
#   screenshot.png             the last Xvfb run
# Both databases are opened embedded, so no server is needed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="${TIVORA_DEMO_DIR:-$root/demo}"
mode=run
headless=0
while [ $# -gt 0 ]; do
  case "$1" in
    --setup-only) mode=setup ;;
    --headless) headless=1 ;;
    --dir) shift; demo="$1" ;;
    *) echo "usage: $0 [--setup-only] [--headless] [--dir DIR]" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$demo"
demo="$(cd "$demo" && pwd)"
exe="${TIVORA_BUILD_DIR:-$root/build}/articulosqor"
drive_c="$demo/c"
install_dir="$drive_c/tivora"
catalogue="$install_dir/tolvane.fdb"
erp="$drive_c/dalmero/xuv/dalmero.fdb"
images="$drive_c/wamp/www/tivora/imgarti"
fotos="$demo/fotos"
registry="$demo/registry.reg"
settings="$demo/tivora.ini"

# ---------------------------------------------------------------- set-up

# Runs an isql-fb script on the embedded engine; stops on the first error.
isql() { isql-fb -q -b -user SYSDBA "$@"; }

# The day/month/year order of the short date format that the tool will use:
# Qt's own answer for this environment, asked through a throw-away program.
date_order() {
  if [ -n "${TIVORA_DEMO_DATE_ORDER:-}" ]; then echo "$TIVORA_DEMO_DATE_ORDER"; return; fi
  local tmp fmt
  tmp="$(mktemp -d)"
  cat > "$tmp/fmt.cpp" <<'EOF'
#include <QLocale>
#include <cstdio>
int main() { std::puts(QLocale::system().dateFormat(QLocale::ShortFormat).toUtf8().constData()); }
EOF
  # shellcheck disable=SC2046
  g++ -std=c++17 -fPIC "$tmp/fmt.cpp" -o "$tmp/fmt" $(pkg-config --cflags --libs Qt6Core)
  fmt="$("$tmp/fmt")"
  rm -rf "$tmp"
  # Order the letters d, M and y by where each first appears.
  awk -v f="$fmt" 'BEGIN {
    d = index(f, "d"); m = index(f, "M"); y = index(f, "y")
    if (y < m && y < d) print "YMD"; else if (m < d) print "MDY"; else print "DMY" }'
}

# Small real JPEG pictures: a gradient with a disc, different for each article.
make_picture() {
  convert -size 64x64 "gradient:$2-$3" -fill white -draw "circle 32,32 32,14" \
    -strip -quality 85 "jpg:$fotos/$1.jpg"
}

hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }

random_password() { head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 20; }

setup() {
  rm -rf "$drive_c" "$fotos" "$registry" "$settings" "$demo/screenshot.png"
  mkdir -p "$install_dir" "$(dirname "$erp")" "$images" "$fotos"

  make_picture CAFE01 saddlebrown wheat
  make_picture AZU02 peru ivory
  make_picture PAN04 goldenrod sienna
  make_picture ACE05 olive yellowgreen
  make_picture GAL06 tan navajowhite
  make_picture TUR07 firebrick khaki

  local order
  order="$(date_order)"

  # ERP: six articles changed since the company's last upload (one without a
  # picture, one without category), one changed before it.
  {
    echo "CREATE DATABASE '$erp' USER 'SYSDBA';"
    cat "$root/sql/erp.sql"
    cat <<EOF
INSERT INTO FORMATO_FECHA (ORDEN) VALUES ('$order');
INSERT INTO ARTICULO VALUES ('CAFE01', 'Café molido natural 500 g', 'PAQ', 1, 2, 4.75, x'$(hex "$fotos/CAFE01.jpg")', 'S', '2024-05-02 10:15:00');
INSERT INTO ARTICULO VALUES ('AZU02', 'Azúcar moreno de caña 1 kg', 'KG', 1, 3, 1.90, x'$(hex "$fotos/AZU02.jpg")', 'S', '2023-11-20 17:40:00');
INSERT INTO ARTICULO VALUES ('TE03', 'Té verde, caja de 20 bolsitas', 'CAJA', 1, 4, 3.10, NULL, 'S', '2024-01-08 09:00:00');
INSERT INTO ARTICULO VALUES ('PAN04', 'Pan de centeno rústico', 'UN', NULL, NULL, 2.35, x'$(hex "$fotos/PAN04.jpg")', 'S', '2024-03-14 06:30:00');
INSERT INTO ARTICULO VALUES ('ACE05', 'Aceite de oliva virgen extra 1 l', 'BOT', 2, 1, 8.99, x'$(hex "$fotos/ACE05.jpg")', 'S', '2022-02-01 12:00:00');
INSERT INTO ARTICULO VALUES ('TUR07', 'Turrón de Jijona', 'UN', 3, 1, 6.50, x'$(hex "$fotos/TUR07.jpg")', 'N', '2021-03-15 08:00:00');
INSERT INTO ARTICULO VALUES ('GAL06', 'Galletas María (sin cambios)', 'PAQ', 3, 2, 1.20, x'$(hex "$fotos/GAL06.jpg")', 'S', '2021-03-15 07:59:59');
COMMIT;
EOF
  } > "$demo/erp-demo.sql"
  isql -i "$demo/erp-demo.sql"
  rm -f "$demo/erp-demo.sql"

  # Catalogue: the company, and one article that the upload will update.
  {
    echo "CREATE DATABASE '$catalogue' USER 'SYSDBA';"
    cat "$root/sql/tolvane.sql"
    cat <<'EOF'
INSERT INTO COMPANIA (COMP_ID, COMP_NOMBRE, COMP_FECACT, COMP_HORACT)
  VALUES (1, 'Comercial Ostravela, S.L.', '2021-03-15', '08:00:00');
INSERT INTO ARTICULOS (ARTI_COD, ARTI_DES, ARTI_UNIDAD, CATE_ID, SUCA_ID, ARTI_FOTO, ARTI_ACTIVO)
  VALUES ('CAFE01', 'Café molido', 'PAQ', 1, 1, NULL, 'N');
COMMIT;
EOF
  } > "$demo/tolvane-demo.sql"
  isql -i "$demo/tolvane-demo.sql"
  rm -f "$demo/tolvane-demo.sql"

  # The server list ends its lines with CR LF, as written on the original platform.
  printf '%s\r\n' "$install_dir" > "$install_dir/SERVIDORES.cfg"

  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n"Directorio"="c:\\\\tivora"\r\n' > "$registry"

  ( umask 077
    cat > "$settings" <<EOF
[Drives]
C=$drive_c

[Tolvane]
ServerAddress=localhost
Database=$catalogue
User_Name=sysdba
Password=$(random_password)

[Dalmero]
Database=$erp
User_Name=sysdba
Password=$(random_password)
EOF
  )
  chmod 600 "$settings"

  echo "demo: set up in $demo (date order $order)"
}

# ---------------------------------------------------------------- running

tool_env() {
  export TIVORA_REGISTRY="$registry" TIVORA_SETTINGS="$settings"
}

setting() { # section key: a value of the settings file, never echoed
  awk -F= -v s="[$1]" -v k="$2" '/^\[/ { in_s = ($0 == s) } in_s && $1 == k { sub(/^[^=]*=/, ""); print; exit }' "$settings"
}

# Runs the tool with the given arguments in a real window under Xvfb with
# openbox, waits until the screen has settled, saves a screenshot to $shot
# and closes the tool as an operator would (Alt+F4 on each window).
# Returns the tool's exit status.
run_tool_xvfb() {
  local shot="$1"; shift
  local tmp xvfb_pid wm_pid tool_pid display prev="" same=0 rc=0
  tmp="$(mktemp -d)"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  if [ ! -s "$tmp/display" ]; then
    echo "demo: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2
    kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$tmp"; return 1
  fi
  display=":$(tr -d '\n' < "$tmp/display")"
  DISPLAY="$display" openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 1

  mkdir -m 700 "$tmp/runtime"
  ( cd "$drive_c" && tool_env && DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/runtime" \
      exec "$exe" "$@" ) &
  tool_pid=$!
  trap 'kill "$tool_pid" "$wm_pid" "$xvfb_pid" 2>/dev/null; exit 130' INT TERM

  # A window first, then a screen that stays the same for two seconds.
  for _ in $(seq 300); do
    kill -0 "$tool_pid" 2>/dev/null || break
    DISPLAY="$display" xdotool search --onlyvisible --pid "$tool_pid" >/dev/null 2>&1 && break
    sleep 0.1
  done
  for _ in $(seq 120); do
    kill -0 "$tool_pid" 2>/dev/null || break
    local now
    now="$(xwd -root -silent -display "$display" | md5sum)"
    if [ "$now" = "$prev" ]; then same=$((same + 1)); else same=0; prev="$now"; fi
    [ "$same" -ge 4 ] && break
    sleep 0.5
  done
  # Cut the black background away, leaving the tool's windows.
  import -display "$display" -window root "$tmp/root.png" &&
    convert "$tmp/root.png" -trim +repage "$shot" && echo "demo: screenshot in $shot"

  for _ in $(seq 40); do
    kill -0 "$tool_pid" 2>/dev/null || break
    local win
    win="$(DISPLAY="$display" xdotool search --onlyvisible --pid "$tool_pid" 2>/dev/null | tail -1)" || true
    if [ -n "$win" ]; then
      DISPLAY="$display" xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4 2>/dev/null || true
    fi
    sleep 0.5
  done
  if kill -0 "$tool_pid" 2>/dev/null; then
    # SIGTERM ends it as closing its forms does (exit code 143).
    echo "demo: the tool did not close; stopping it" >&2
    kill -TERM "$tool_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$tool_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$tool_pid" 2>/dev/null || true
  fi
  wait "$tool_pid" || rc=$?
  kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  wait "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  trap - INT TERM
  rm -rf "$tmp"
  return "$rc"
}

# What the upload left behind: catalogue rows, company row, picture files.
report() {
  echo
  echo "== ARTICULOS in the catalogue"
  isql "$catalogue" <<'EOF'
SET LIST OFF;
SELECT ARTI_COD, SUBSTRING(ARTI_DES FROM 1 FOR 40) AS ARTI_DES, ARTI_UNIDAD,
       CATE_ID, SUCA_ID, ARTI_ACTIVO,
       CAST(SUBSTRING(ARTI_FOTO FROM 1 FOR 60) AS VARCHAR(60)) AS ARTI_FOTO
  FROM ARTICULOS ORDER BY ARTI_COD;
SELECT COMP_ID, COMP_FECACT, COMP_HORACT FROM COMPANIA;
EOF
  echo "== pictures in $images"
  local f code
  for f in "$images"/*; do
    [ -e "$f" ] || { echo "(none)"; break; }
    code="$(basename "$f" .jpg)"; code="${code#*-}"
    if cmp -s "$f" "$fotos/$code.jpg"; then
      echo "$(basename "$f"): $(identify -format '%m %wx%h' "$f"), same bytes as in the ERP"
    else
      echo "$(basename "$f"): DIFFERS from the ERP's picture"
    fi
  done
  if [ -f "$drive_c/ERRORES.TXT" ]; then
    echo "== $drive_c/ERRORES.TXT"
    cat "$drive_c/ERRORES.TXT"
  fi
}

# ---------------------------------------------------------------- main

bash "$root/scripts/install.sh"
if [ "$mode" = setup ]; then
  setup
  exit 0
fi
bash "$root/scripts/build.sh" --app-only
setup

if [ -n "${DISPLAY:-}" ] && [ "$headless" = 0 ]; then
  echo "demo: choose the server $install_dir, user sysdba, any password"
  echo "      (the embedded engine does not check it) and company 1; F5 uploads."
  ( cd "$drive_c" && tool_env && exec "$exe" )
  report
else
  # Automatic mode from the command line: server, user, password, company,
  # five parameters that are not read, automatic connection, upload at once.
  password="$(setting Tolvane Password)"
  rc=0
  run_tool_xvfb "$demo/screenshot.png" "$install_dir" sysdba "$password" 1 x x x x x S S || rc=$?
  report
  exit "$rc"
fi
