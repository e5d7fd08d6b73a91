#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Real gallery software on 127.0.0.1, each site serving the same 24 photos in
# 3 albums (made by make_photos.py): the test bed of the generic script.
#
#   galleries.sh start STATE_DIR [GALLERY...]   set up and start (all when none named)
#   galleries.sh stop STATE_DIR                 stop every server started in STATE_DIR
#   galleries.sh names                          print the gallery names
#
# Galleries:
#   nginx-autoindex   nginx's folder listing (autoindex on), one folder per album
#   apache-autoindex  Apache's folder listing (mod_autoindex with Debian's settings)
#   python-listing    Python's http.server folder listing
#   thumbsup          the thumbsup static generator from npm, built with
#                     --photo-download copy, served by nginx
#   fgallery          Debian's fgallery, one gallery per album whose page is
#                     built by JavaScript from data.json (originals included
#                     with -i -k), under nginx's listing of the album folders
#   wordpress         WordPress from Debian on nginx + php-fpm + MariaDB (all
#                     private to STATE_DIR), one post per album with a gallery block
#   wordpress-classic the same with the classic [gallery] shortcode instead
#                     (only when named: not part of the default set)
#
# STATE_DIR gets galleries.tsv (name, start address, one album's address, the
# site's manifest, set-up seconds) and per gallery NAME/manifest.tsv: album,
# file name as the site serves it, sha256, address of the original, address of
# the album's page. Each original's address is fetched once after the start
# and its sha256 compared, so a site that does not link its originals fails
# here and not in the program's test.
#
# Packages: setup.sh's GALLERY_PACKAGES (bash setup.sh galleries installs
# them). The npm packages go to $GALLERY_NODE_DIR (default build/galleries/node)
# from thumbsup/package-lock.json, installed there once.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
ALL_GALLERIES=(nginx-autoindex apache-autoindex python-listing thumbsup fgallery wordpress)
PYTHON=/usr/bin/python3   # Debian's, with python3-pil
IS_ROOT=0
[ "$(id -u)" -eq 0 ] && IS_ROOT=1

log() { echo "galleries: $*" >&2; }
die() { log "$*"; exit 1; }

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

free_port() {
  "$PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Percent-encodes a path as a browser sends it (UTF-8, "/" kept).
url_path() {
  "$PYTHON" -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="/"))' "$1"
}

wait_for() {  # wait_for SECONDS DESCRIPTION COMMAND...
  local limit=$1 what=$2; shift 2
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt "$deadline" ] || die "$what did not come up within ${limit}s"
    sleep 0.1
  done
}

# The manifest of a site that serves each album's originals under one folder
# address: album, file, sha256, original's address, album page's address.
site_manifest() {  # site_manifest ORIGINALS_BASE ALBUM_PAGES OUT
  # ORIGINALS_BASE: address of the folder holding the album folders.
  # ALBUM_PAGES: "folder" (the album's folder is its page) or a file of lines
  # "album<TAB>page address".
  "$PYTHON" - "$1" "$2" "$STATE/photos/manifest.tsv" "$3" <<'PY'
import sys, urllib.parse
base, pages, manifest, out = sys.argv[1:]
page_of = {}
if pages != "folder":
    with open(pages, encoding="utf-8") as f:
        page_of = dict(line.rstrip("\n").split("\t") for line in f if line.strip())
with open(manifest, encoding="utf-8") as f, open(out, "w", encoding="utf-8") as o:
    o.write("# album\tfile\tsha256\turl\talbum_url\n")
    for line in f:
        if line.startswith("#"):
            continue
        album, name, sha = line.rstrip("\n").split("\t")[:3]
        q = lambda p: urllib.parse.quote(p, safe="/")
        page = page_of[album] if page_of else base + q(album) + "/"
        o.write("\t".join([album, name, sha, base + q(album + "/" + name), page]) + "\n")
PY
}

make_photos() {
  [ -f "$STATE/photos/manifest.tsv" ] && return
  local t; t=$(now)
  "$PYTHON" "$HERE/make_photos.py" "$STATE/photos/albums.tmp"
  mv "$STATE/photos/albums.tmp/manifest.tsv" "$STATE/photos/manifest.tsv"
  mv "$STATE/photos/albums.tmp" "$STATE/photos/albums"
  log "photos made in $(elapsed "$t") s"
}

# ---- nginx (folder listing, thumbsup's site, WordPress) --------------------

NGINX_SERVERS=""

nginx_add_server() { NGINX_SERVERS+="$1"$'\n'; }

start_nginx() {
  [ -n "$NGINX_SERVERS" ] || return 0
  local d=$STATE/nginx
  mkdir -p "$d/tmp" "$d/logs"
  local user_line=""
  [ $IS_ROOT -eq 1 ] && user_line="user root root;"
  cat >"$d/nginx.conf" <<CONF
$user_line
worker_processes 2;
pid $d/nginx.pid;
error_log $d/logs/error.log warn;
daemon on;
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log $d/logs/access.log;
  client_body_temp_path $d/tmp/body;
  proxy_temp_path $d/tmp/proxy;
  fastcgi_temp_path $d/tmp/fastcgi;
  uwsgi_temp_path $d/tmp/uwsgi;
  scgi_temp_path $d/tmp/scgi;
  sendfile on;
  keepalive_timeout 65;
$NGINX_SERVERS
}
CONF
  /usr/sbin/nginx -p "$d" -c "$d/nginx.conf" -e "$d/logs/error.log"
  echo "$d/nginx.pid" >>"$STATE/pids"
}

setup_nginx_autoindex() {
  local port; port=$(free_port)
  mkdir -p "$STATE/nginx-autoindex"
  ln -sfn "$STATE/photos/albums" "$STATE/nginx-autoindex/htdocs"
  nginx_add_server "  server {
    listen 127.0.0.1:$port;
    root $STATE/nginx-autoindex/htdocs;
    location / { autoindex on; }
  }"
  local base=http://127.0.0.1:$port
  site_manifest "$base/" folder "$STATE/nginx-autoindex/manifest.tsv"
  register nginx-autoindex "$base/" "$base/$(url_path "Été à Paris")/"
}

# ---- Apache (folder listing) ------------------------------------------------

APACHE_PORT=""

setup_apache_autoindex() {
  local d=$STATE/apache-autoindex port
  port=$(free_port)
  APACHE_PORT=$port
  mkdir -p "$d/run" "$d/logs"
  cp -r --preserve=timestamps "$STATE/photos/albums" "$d/htdocs"
  local m=/usr/lib/apache2/modules user_lines=""
  if [ $IS_ROOT -eq 1 ]; then
    # Apache will not serve as root: its children are www-data, which must read
    # the pages and write the logs.
    user_lines=$'User www-data\nGroup www-data'
    chmod -R a+rX "$d/htdocs"
    chown -R www-data: "$d/logs"
  fi
  cat >"$d/httpd.conf" <<CONF
ServerRoot "$d"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile $d/run/httpd.pid
DefaultRuntimeDir $d/run
Mutex file:$d/run default
ErrorLog $d/logs/error.log
LogLevel warn
$user_lines
LoadModule mpm_event_module $m/mod_mpm_event.so
LoadModule authz_core_module $m/mod_authz_core.so
LoadModule mime_module $m/mod_mime.so
LoadModule dir_module $m/mod_dir.so
LoadModule alias_module $m/mod_alias.so
LoadModule autoindex_module $m/mod_autoindex.so
StartServers 1
ServerLimit 2
ThreadsPerChild 16
MinSpareThreads 4
MaxSpareThreads 32
MaxRequestWorkers 32
TypesConfig /etc/mime.types
# Debian's own settings of the folder listing (with its icons under /icons/)
# and the index files.
Include /etc/apache2/mods-available/alias.conf
Include /etc/apache2/mods-available/autoindex.conf
Include /etc/apache2/mods-available/dir.conf
DocumentRoot "$d/htdocs"
<Directory />
  AllowOverride None
  Require all denied
</Directory>
<Directory "$d/htdocs">
  Options Indexes FollowSymLinks
  AllowOverride None
  Require all granted
</Directory>
CONF
  /usr/sbin/apache2 -f "$d/httpd.conf" -k start
  echo "$d/run/httpd.pid" >>"$STATE/pids"
  local base=http://127.0.0.1:$port
  site_manifest "$base/" folder "$d/manifest.tsv"
  register apache-autoindex "$base/" "$base/$(url_path "Été à Paris")/"
}

# ---- thumbsup ---------------------------------------------------------------

NODE_DIR=${GALLERY_NODE_DIR:-$ROOT/build/galleries/node}

install_node_packages() {
  if cmp -s "$HERE/thumbsup/package-lock.json" "$NODE_DIR/package-lock.json" &&
     [ -x "$NODE_DIR/node_modules/.bin/thumbsup" ]; then
    return
  fi
  command -v npm >/dev/null || die "thumbsup needs npm (Node.js), which is not installed"
  log "installing thumbsup from npm into $NODE_DIR"
  mkdir -p "$NODE_DIR"
  cp "$HERE/thumbsup/package.json" "$HERE/thumbsup/package-lock.json" "$NODE_DIR/"
  # better-sqlite3 is built from source against the installed node's headers:
  # its prebuilt binaries and node-gyp's header download are not on the npm
  # registry.
  (cd "$NODE_DIR" && npm ci --no-audit --no-fund --build-from-source --nodedir=/usr >&2)
}

setup_thumbsup() {
  local d=$STATE/thumbsup port
  install_node_packages
  port=$(free_port)
  mkdir -p "$d"
  "$NODE_DIR/node_modules/.bin/thumbsup" --input "$STATE/photos/albums" --output "$d/site" \
    --photo-download copy --title "Rivadov test photos" --database-file "$d/thumbsup.db" --log-file "$d/thumbsup.log" \
    --concurrency 2 >"$d/build.log" 2>&1 || { cat "$d/build.log" >&2; die "thumbsup failed"; }
  nginx_add_server "  server {
    listen 127.0.0.1:$port;
    root $d/site;
    index index.html;
  }"
  local base=http://127.0.0.1:$port
  # thumbsup names an album page after its title with the accents dropped
  # (Été à Paris -> Ete-a-Paris.html) and copies the originals to
  # media/original/<album>/.
  : >"$d/pages.tsv"
  for album in "$STATE/photos/albums"/*/; do
    album=$(basename "$album")
    local page
    page=$(grep -l -F "<title>Rivadov test photos - $album</title>" "$d/site"/*.html | head -n 1) ||
      die "thumbsup made no page for $album"
    printf '%s\t%s/%s\n' "$album" "$base" "$(url_path "$(basename "$page")")" >>"$d/pages.tsv"
  done
  site_manifest "$base/media/original/" "$d/pages.tsv" "$d/manifest.tsv"
  register thumbsup "$base/" "$(awk -F'\t' '$1 == "Été à Paris" { print $5; exit }' "$d/manifest.tsv")"
}

# ---- fgallery (a gallery built by JavaScript) --------------------------------

# fgallery makes one gallery per folder; its page has no picture in its HTML:
# index.js loads data.json and builds the page. The start page is nginx's
# listing of the album folders, as such sites are usually put up.
setup_fgallery() {
  local d=$STATE/fgallery port
  port=$(free_port)
  mkdir -p "$d/site"
  for album_dir in "$STATE/photos/albums"/*/; do
    local album
    album=$(basename "$album_dir")
    # -i: the originals are in the gallery (files/), -k: as they are.
    # Debian's /usr/bin first: ImageMagick's convert, not a stand-in of the
    # same name elsewhere on PATH.
    PATH=/usr/bin:/bin:$PATH fgallery -i -k -j 2 --max-full 1280x960 \
      "$album_dir" "$d/site/$album" "$album" >>"$d/build.log" 2>&1 ||
      { cat "$d/build.log" >&2; die "fgallery failed on $album"; }
  done
  nginx_add_server "  server {
    listen 127.0.0.1:$port;
    root $d/site;
    index index.html;
    location / { autoindex on; }
  }"
  local base=http://127.0.0.1:$port
  # The manifest from each album's data.json (fgallery renames "café crème.jpg"
  # to "café_crème.jpg").
  "$PYTHON" - "$base/" "$d/site" "$STATE/photos/manifest.tsv" "$d/manifest.tsv" <<'PY'
import hashlib, json, os, sys, urllib.parse
base, site, photos, out = sys.argv[1:]
album_of = {}
for line in open(photos, encoding="utf-8"):
    if not line.startswith("#"):
        album, name, sha = line.split("\t")[:3]
        album_of[sha] = album
q = lambda p: urllib.parse.quote(p, safe="/")
with open(out, "w", encoding="utf-8") as o:
    o.write("# album\tfile\tsha256\turl\talbum_url\n")
    for album in sorted(os.listdir(site)):
        data = json.load(open(os.path.join(site, album, "data.json"), encoding="utf-8"))
        for entry in data["data"]:
            rel = entry["file"][0]
            with open(os.path.join(site, album, rel), "rb") as f:
                sha = hashlib.sha256(f.read()).hexdigest()
            if album_of.get(sha) != album:
                sys.exit("fgallery: %s/%s is not an original of %s" % (album, rel, album))
            o.write("\t".join([album, os.path.basename(rel), sha, base + q(album + "/" + rel),
                               base + q(album) + "/"]) + "\n")
PY
  register fgallery "$base/" "$base/$(url_path "Été à Paris")/"
}

# ---- Python's http.server (folder listing) ------------------------------------

setup_python_listing() {
  local d=$STATE/python-listing port
  port=$(free_port)
  mkdir -p "$d"
  "$PYTHON" -m http.server "$port" --bind 127.0.0.1 --directory "$STATE/photos/albums" \
    >"$d/server.log" 2>&1 &
  echo $! >"$d/server.pid"
  echo "$d/server.pid" >>"$STATE/pids"
  local base=http://127.0.0.1:$port
  site_manifest "$base/" folder "$d/manifest.tsv"
  register python-listing "$base/" "$base/$(url_path "Été à Paris")/"
}

# ---- WordPress --------------------------------------------------------------

setup_wordpress() {  # setup_wordpress [NAME MARKUP]: MARKUP block (default) or shortcode
  local name=${1:-wordpress} markup=${2:-block}
  local d=$STATE/$name port
  port=$(free_port)
  mkdir -p "$d/run" "$d/logs"
  local sock=$d/run/mysqld.sock user=${USER:-$(id -un)}

  # MariaDB in its own data folder, on its own socket, no TCP.
  mariadb-install-db --no-defaults --datadir="$d/db" --user="$user" \
    --auth-root-authentication-method=normal --skip-test-db >"$d/logs/mariadb-install.log" 2>&1 ||
    { cat "$d/logs/mariadb-install.log" >&2; die "mariadb-install-db failed"; }
  local root_opt=()
  [ $IS_ROOT -eq 1 ] && root_opt=(--user=root)
  /usr/sbin/mariadbd --no-defaults --datadir="$d/db" --socket="$sock" --skip-networking \
    --pid-file="$d/run/mysqld.pid" --log-error="$d/logs/mariadb.log" "${root_opt[@]}" \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M --skip-log-bin \
    --innodb-flush-log-at-trx-commit=0 >/dev/null 2>&1 &
  # Its pid from here, not from its own pid file, which it writes later.
  echo $! >"$d/run/mariadbd.pid"
  echo "$d/run/mariadbd.pid" >>"$STATE/pids"
  wait_for 30 MariaDB mariadb --no-defaults --socket="$sock" -uroot -e 'SELECT 1'
  mariadb --no-defaults --socket="$sock" -uroot <<'SQL'
CREATE DATABASE wordpress CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'wordpress'@'localhost' IDENTIFIED BY 'wordpress';
GRANT ALL ON wordpress.* TO 'wordpress'@'localhost';
SQL

  # The site's own folder: Debian's wp-config.php reads /etc/wordpress/ and
  # its ABSPATH is where wp-load.php lies, so the top-level files are copied
  # (small) and wp-admin/, wp-includes/ and the theme are linked.
  local wp=$d/root
  mkdir -p "$wp/wp-content/uploads" "$wp/wp-content/plugins"
  for f in /usr/share/wordpress/*.php; do
    [ "$(basename "$f")" = wp-config.php ] || cp "$f" "$wp/"
  done
  ln -s /usr/share/wordpress/wp-admin "$wp/wp-admin"
  ln -s /usr/share/wordpress/wp-includes "$wp/wp-includes"
  ln -s /usr/share/wordpress/wp-content/themes "$wp/wp-content/themes"
  local base=http://127.0.0.1:$port
  cat >"$wp/wp-config.php" <<CONF
<?php
define('DB_NAME', 'wordpress');
define('DB_USER', 'wordpress');
define('DB_PASSWORD', 'wordpress');
define('DB_HOST', 'localhost:$sock');
define('DB_CHARSET', 'utf8mb4');
define('DB_COLLATE', '');
define('WP_HOME', '$base');
define('WP_SITEURL', '$base');
define('WP_CONTENT_URL', '$base/wp-content');
define('AUTOMATIC_UPDATER_DISABLED', true);
define('WP_AUTO_UPDATE_CORE', false);
define('DISABLE_WP_CRON', true);
define('WP_HTTP_BLOCK_EXTERNAL', true);
define('FS_METHOD', 'direct');
define('AUTH_KEY', '$(head -c 24 /dev/urandom | base64)');
define('SECURE_AUTH_KEY', '$(head -c 24 /dev/urandom | base64)');
define('LOGGED_IN_KEY', '$(head -c 24 /dev/urandom | base64)');
define('NONCE_KEY', '$(head -c 24 /dev/urandom | base64)');
\$table_prefix = 'wp_';
if (!defined('ABSPATH')) define('ABSPATH', __DIR__ . '/');
require_once ABSPATH . 'wp-settings.php';
CONF

  php8.2 -d memory_limit=512M "$HERE/wordpress/install.php" "$wp" "$base" "$STATE/photos/albums" \
    "$STATE/photos/manifest.tsv" "$d/manifest.tsv" "$markup" >"$d/logs/install.log" 2>&1 ||
    { cat "$d/logs/install.log" >&2; die "WordPress install failed"; }

  # php-fpm on a private socket.
  local fpm_user=""
  [ $IS_ROOT -eq 1 ] && fpm_user=$'user = root\ngroup = root'
  cat >"$d/php-fpm.conf" <<CONF
[global]
pid = $d/run/php-fpm.pid
error_log = $d/logs/php-fpm.log
daemonize = yes
[wordpress]
$fpm_user
listen = $d/run/php-fpm.sock
listen.mode = 0600
pm = static
pm.max_children = 4
CONF
  local fpm_opt=()
  [ $IS_ROOT -eq 1 ] && fpm_opt=(--allow-to-run-as-root)
  /usr/sbin/php-fpm8.2 --fpm-config "$d/php-fpm.conf" "${fpm_opt[@]}"
  echo "$d/run/php-fpm.pid" >>"$STATE/pids"

  nginx_add_server "  server {
    listen 127.0.0.1:$port;
    root $wp;
    index index.php;
    client_max_body_size 32m;
    location / { try_files \$uri \$uri/ /index.php?\$args; }
    location ~ \\.php\$ {
      try_files \$uri =404;
      include /etc/nginx/fastcgi_params;
      # Debian's fastcgi_params pass \$host, without the port: WordPress would
      # then redirect every page to itself.
      fastcgi_param HTTP_HOST \$host:\$server_port;
      fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
      fastcgi_pass unix:$d/run/php-fpm.sock;
    }
  }"
  register "$name" "$base/" "$(awk -F'\t' '$1 == "Été à Paris" { print $5; exit }' "$d/manifest.tsv")"
}

# ---- bookkeeping ---------------------------------------------------------------

register() {  # register NAME START_URL ALBUM_URL
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$STATE/$1/manifest.tsv" "$(elapsed "$GALLERY_T0")" \
    >>"$STATE/galleries.tsv"
}

# Every original the manifest names must come from the site byte for byte.
verify_site() {  # verify_site MANIFEST
  local bad=0
  while IFS=$'\t' read -r album file sha url _; do
    [[ $album == \#* ]] && continue
    local got
    got=$(curl -sf --max-time 20 "$url" | sha256sum | cut -d' ' -f1)
    if [ "$got" != "$sha" ]; then
      log "  $url: sha256 $got, expected $sha ($album/$file)"
      bad=1
    fi
  done <"$1"
  return $bad
}

stop_all() {
  local state=$1
  [ -f "$state/pids" ] || return 0
  # Newest first: the web servers before php-fpm and the database behind them.
  tac "$state/pids" | while read -r pidfile; do
    # A daemon that was just started may not have written its pid file yet.
    for _ in $(seq 50); do [ -s "$pidfile" ] && break; sleep 0.1; done
    [ -s "$pidfile" ] || { log "no pid in $pidfile: nothing to stop there"; continue; }
    local pid; pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
  done
  rm -f "$state/pids"
}

case "${1:-}" in
  start)
    [ $# -ge 2 ] || die "usage: galleries.sh start STATE_DIR [GALLERY...]"
    mkdir -p "$2"
    STATE=$(cd "$2" && pwd)
    shift 2
    GALLERIES=("$@")
    [ ${#GALLERIES[@]} -gt 0 ] || GALLERIES=("${ALL_GALLERIES[@]}")
    [ ! -f "$STATE/galleries.tsv" ] || die "$STATE is in use; stop it and use an empty folder"
    [ $IS_ROOT -eq 0 ] || chmod 755 "$STATE"
    # A set-up that fails half-way stops what it started (its logs stay).
    STARTED=0
    trap '[ "$STARTED" = 1 ] || { stop_all "$STATE"; log "set-up failed; logs in $STATE"; }' EXIT
    trap 'exit 130' INT TERM
    make_photos
    echo -e "# name\tstart\talbum\tmanifest\tsetup_seconds" >"$STATE/galleries.tsv"
    for g in "${GALLERIES[@]}"; do
      GALLERY_T0=$(now)
      case "$g" in
        nginx-autoindex|apache-autoindex|python-listing|thumbsup|fgallery|wordpress)
          "setup_${g//-/_}" ;;
        wordpress-classic) setup_wordpress wordpress-classic shortcode ;;
        *) die "no gallery named $g (galleries.sh names)" ;;
      esac
    done
    start_nginx
    for g in "${GALLERIES[@]}"; do
      start=$(awk -F'\t' -v g="$g" '$1 == g { print $2 }' "$STATE/galleries.tsv")
      wait_for 20 "$g" curl -sf -o /dev/null "$start"
      verify_site "$STATE/$g/manifest.tsv" || die "$g does not serve its originals as made"
    done
    STARTED=1
    awk -F'\t' '!/^#/ { printf "%-17s %5ss  start %s\n%-17s         album %s\n", $1, $5, $2, "", $3 }' \
      "$STATE/galleries.tsv"
    ;;
  stop)
    [ $# -eq 2 ] || die "usage: galleries.sh stop STATE_DIR"
    stop_all "$2"
    rm -f "$2/galleries.tsv"
    ;;
  names)
    printf '%s\n' "${ALL_GALLERIES[@]}" wordpress-classic
    ;;
  *)
    die "usage: galleries.sh start STATE_DIR [GALLERY...] | stop STATE_DIR | names"
    ;;
esac
