#!/usr/bin/env bash
# Writes the seed corpus of one fuzz target into a folder: small clips made
# from FFmpeg's lavfi sources, so no media is kept in the checkout.
# Usage: fuzz/seeds.sh <target> <folder>
set -euo pipefail
target=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

# clip <name> <ffmpeg output options...>: a second of a test picture and a tone.
clip() {
  local name=$1
  shift
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=32x24:rate=10 \
    -f lavfi -i sine=sample_rate=8000 -t 1 "$@" "$out/$name" ||
    echo "seed $name not made (FFmpeg lacks an encoder?)" >&2
}

case $target in
  cut_avi)
    clip a.avi -c:v mpeg4 -c:a pcm_s16le
    clip b.avi -c:v mjpeg -an
    clip c.amv -c:v amv -c:a adpcm_ima_amv -ac 1 -ar 22050 -block_size 1470 -strict -1 \
      -pix_fmt yuvj420p -s 32x32 -r 15
    ;;
  cut_mp4)
    clip a.mp4 -c:v mpeg4 -c:a aac -movflags +faststart
    clip b.mov -c:v mpeg4 -c:a aac
    clip c.mp4 -c:v mpeg4 -c:a aac -movflags +frag_keyframe+empty_moov -g 3
    clip d.mp4 -c:v mpeg4 -an -movflags +frag_keyframe+empty_moov+default_base_moof -g 3
    clip e.3gp -c:v h263 -s 128x96 -c:a aac -ac 1
    ;;
  cut_mkv)
    clip a.mkv -c:v mpeg4 -c:a aac
    clip b.webm -c:v libvpx -c:a libvorbis
    ;;
  cut_flv)
    clip a.flv -c:v flv1 -c:a libmp3lame -ar 22050
    clip b.flv -c:v flv1 -an -flvflags no_duration_filesize
    ;;
  cut_asf)
    clip a.wmv -c:v wmv2 -c:a wmav2
    clip b.asf -c:v msmpeg4 -an
    ;;
  cut_mxf)
    clip a.mxf -c:v mpeg2video -r 25 -c:a pcm_s16le -ar 48000 -t 0.4
    ;;
  cut_rm)
    clip a.rm -c:v rv10 -s 32x32 -c:a ac3 -ar 48000
    ;;
  cut_swf)
    clip a.swf -c:v flv1 -c:a libmp3lame -ar 22050
    ;;
  cut_ogg)
    clip a.ogv -c:v libtheora -c:a libvorbis
    clip b.ogg -vn -c:a libopus -ar 48000
    ;;
  ps_time_fixer)
    clip a.mpg -c:v libx264 -preset ultrafast -an -f vob
    clip b.mpg -c:v mpeg1video -r 25 -c:a mp2 -f mpeg
    ;;
  adts)
    clip a.aac -vn -c:a aac -f adts
    ;;
  media_probe)
    clip a.mp4 -c:v mpeg4 -c:a aac
    clip b.avi -c:v mpeg4 -c:a pcm_s16le
    clip c.mkv -c:v mpeg4 -c:a aac
    clip d.flv -c:v flv1 -an
    clip e.ts -c:v mpeg2video -an
    clip f.aac -vn -c:a aac -f adts
    clip g.gif -an
    ;;
  *)
    # Targets of other parts of the program make their seeds there.
    if [ -f "$here/other_seeds.sh" ]; then bash "$here/other_seeds.sh" "$target" "$out"; fi
    ;;
esac
