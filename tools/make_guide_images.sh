#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the guide album's pictures with ImageMagick: scripts/guide/*.png in
# English, scripts/guide/zh_CN/*.png and scripts/guide/zh_TW/*.png in Chinese.
# Run by hand when the texts change; the pictures are committed.
set -euo pipefail
cd "$(dirname "$0")/../scripts/guide"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
CJK=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
draw() {  # file, colour, step, title, text
  convert -size 640x400 "gradient:$2-#1d2733" \
    -fill '#ffffff22' -draw 'roundrectangle 40,40 600,360 18,18' \
    -font "$BOLD" -pointsize 96 -fill '#ffffff55' -annotate +60+160 "$3" \
    -font "${TITLE_FONT:-$BOLD}" -pointsize 34 -fill white -annotate +180+150 "$4" \
    -font "${TEXT_FONT:-$FONT}" -pointsize 20 -fill '#e8eef4' -annotate +180+200 "$5" \
    -strip "$1"
}
draw 1.png '#405f7c' 1 'Type an address' $'On the Download page, type a shop or\nalbum address, an account number, or\nthe path of a list file.'
draw 2.png '#3d7c5f' 2 'Get the albums' $'Press "Get albums". The site script that\nknows the address lists its albums\nwith their picture counts and dates.'
draw 3.png '#7c5f3d' 3 'Tick and download' $'Tick the albums you want and press\n"Download". Filters and numbering are\non the Settings page.'
draw 4.png '#5f3d7c' 4 'Find your pictures' $'Each album becomes one folder in the\npicture folder. The folder opens when\nthe download has finished.'
mkdir -p zh_CN zh_TW
TITLE_FONT=$CJK TEXT_FONT=$CJK
draw zh_CN/1.png '#405f7c' 1 '输入地址' $'在“下载”页输入店铺或相册的网址、\n账号，或者批量下载文件的路径。'
draw zh_CN/2.png '#3d7c5f' 2 '获取相册' $'点“获取相册”。认识这个网址的网站\n脚本会列出它的相册，以及每个相册\n的图片数和日期。'
draw zh_CN/3.png '#7c5f3d' 3 '勾选并下载' $'勾选想要的相册，点“开始下载”。\n过滤和编号在“设置”页。'
draw zh_CN/4.png '#5f3d7c' 4 '找到图片' $'每个相册是图片保存目录里的一个\n文件夹。下载完成后会打开这个文件夹。'
draw zh_TW/1.png '#405f7c' 1 '輸入網址' $'在「下載」頁輸入商店或相簿的網址、\n帳號，或者批次檔案的路徑。'
draw zh_TW/2.png '#3d7c5f' 2 '取得相簿' $'按「取得相簿」。認得這個網址的網站\n腳本會列出它的相簿，以及每個相簿\n的圖片數和日期。'
draw zh_TW/3.png '#7c5f3d' 3 '勾選並下載' $'勾選想要的相簿，按「開始下載」。\n過濾和編號在「設定」頁。'
draw zh_TW/4.png '#5f3d7c' 4 '找到圖片' $'每個相簿是圖片儲存目錄裡的一個\n資料夾。下載完成後會開啟這個資料夾。'
