<?php
// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Installs a WordPress site without a browser and fills it with the test
// photos: one post per album, each holding a gallery of its 8 photos linked
// to the media files: the block editor's gallery block, or with MARKUP
// "shortcode" the classic editor's [gallery] shortcode. Run with php-cli:
//
//   php install.php WP_ROOT SITE_URL ALBUMS_DIR MANIFEST_IN MANIFEST_OUT [MARKUP]
//
// WP_ROOT is the site's own folder (with its wp-config.php), ALBUMS_DIR holds
// one folder per album, MANIFEST_IN is the photo generator's manifest.tsv.
// MANIFEST_OUT gets one line per photo as the site serves it: album, file
// name (WordPress's sanitised one), sha256, address of the original, address
// of the album's post.

if ($argc !== 6 && $argc !== 7) {
    fwrite(STDERR, "usage: php install.php WP_ROOT SITE_URL ALBUMS_DIR MANIFEST_IN MANIFEST_OUT [block|shortcode]\n");
    exit(2);
}
[$self, $root, $siteUrl, $albumsDir, $manifestIn, $manifestOut] = $argv;
$markup = $argv[6] ?? 'block';

$parts = parse_url($siteUrl);
$_SERVER['HTTP_HOST'] = $parts['host'] . (isset($parts['port']) ? ':' . $parts['port'] : '');
$_SERVER['SERVER_NAME'] = $parts['host'];
$_SERVER['REQUEST_URI'] = '/';
$_SERVER['SERVER_PROTOCOL'] = 'HTTP/1.1';
define('WP_INSTALLING', true);

require $root . '/wp-load.php';
require_once ABSPATH . 'wp-admin/includes/upgrade.php';
require_once ABSPATH . 'wp-admin/includes/file.php';
require_once ABSPATH . 'wp-admin/includes/media.php';
require_once ABSPATH . 'wp-admin/includes/image.php';

$result = wp_install('Rivadov test photos', 'admin', 'admin@example.invalid', true, '',
                     wp_generate_password(24));
if (is_wp_error($result)) {
    fwrite(STDERR, "wp_install: " . $result->get_error_message() . "\n");
    exit(1);
}
// Addresses as most sites have them (/ete-a-paris/), not ?p=N.
$wp_rewrite->set_permalink_structure('/%postname%/');
update_option('uploads_use_yearmonth_folders', 1);
wp_set_current_user(1);

// The album's photos in the manifest's order, with their EXIF dates.
$albums = [];
foreach (file($manifestIn, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES) as $line) {
    if ($line[0] === '#') {
        continue;
    }
    [$album, $file, $sha, $w, $h, $date] = explode("\t", $line);
    $albums[$album][] = ['file' => $file, 'sha' => $sha, 'date' => $date];
}

// Remove the sample post and page wp_install makes: the site holds the albums only.
foreach (get_posts(['post_type' => ['post', 'page'], 'post_status' => 'any', 'numberposts' => -1]) as $p) {
    wp_delete_post($p->ID, true);
}

$out = fopen($manifestOut, 'w');
fwrite($out, "# album\tfile\tsha256\turl\talbum_url\n");
foreach ($albums as $album => $photos) {
    $first = DateTime::createFromFormat('Y:m:d H:i:s', $photos[0]['date']);
    $postDate = $first->format('Y-m-d H:i:s');
    $ids = [];
    foreach ($photos as $photo) {
        // media_handle_sideload moves the file: hand it a copy.
        $tmp = wp_tempnam($photo['file']);
        copy($albumsDir . '/' . $album . '/' . $photo['file'], $tmp);
        $id = media_handle_sideload(['name' => $photo['file'], 'tmp_name' => $tmp], 0,
                                    pathinfo($photo['file'], PATHINFO_FILENAME),
                                    ['post_date' => $postDate]);
        if (is_wp_error($id)) {
            fwrite(STDERR, "media_handle_sideload {$photo['file']}: " . $id->get_error_message() . "\n");
            exit(1);
        }
        $ids[] = $id;
    }
    // The gallery block as the block editor saves it with "Link to: Media file".
    $blocks = '';
    foreach ($ids as $id) {
        $full = wp_get_attachment_url($id);
        $large = wp_get_attachment_image_src($id, 'large')[0];
        $alt = esc_attr(get_the_title($id));
        $blocks .= "<!-- wp:image {\"id\":$id,\"sizeSlug\":\"large\",\"linkDestination\":\"media\"} -->\n"
                 . "<figure class=\"wp-block-image size-large\"><a href=\"" . esc_url($full) . "\">"
                 . "<img src=\"" . esc_url($large) . "\" alt=\"$alt\" class=\"wp-image-$id\"/></a></figure>\n"
                 . "<!-- /wp:image -->\n\n";
    }
    if ($markup === 'shortcode') {
        // As the classic editor's "Add Gallery" inserts it, linked to the files.
        $content = "Photos of " . esc_html($album) . ".\n\n"
                 . '[gallery link="file" ids="' . implode(',', $ids) . '"]';
    } else {
        $content = "<!-- wp:paragraph -->\n<p>Photos of " . esc_html($album) . ".</p>\n<!-- /wp:paragraph -->\n\n"
                 . "<!-- wp:gallery {\"linkTo\":\"media\"} -->\n"
                 . "<figure class=\"wp-block-gallery has-nested-images columns-default is-cropped\">"
                 . $blocks . "</figure>\n<!-- /wp:gallery -->";
    }
    $postId = wp_insert_post([
        'post_title' => $album,
        'post_content' => wp_slash($content),
        'post_status' => 'publish',
        'post_type' => 'post',
        'post_date' => $postDate,
        'post_author' => 1,
    ], true);
    if (is_wp_error($postId)) {
        fwrite(STDERR, "wp_insert_post $album: " . $postId->get_error_message() . "\n");
        exit(1);
    }
    foreach ($ids as $id) {
        wp_update_post(['ID' => $id, 'post_parent' => $postId]);
    }
    $albumUrl = get_permalink($postId);
    foreach ($ids as $i => $id) {
        $path = get_attached_file($id);
        fwrite($out, implode("\t", [$album, wp_basename($path), hash_file('sha256', $path),
                                    wp_get_attachment_url($id), $albumUrl]) . "\n");
    }
}
fclose($out);
