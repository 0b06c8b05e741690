#!/usr/bin/env bash
# Sends one plate read to ornis_park as a camera would, for demos and tests.
#
#   scripts/camera-sim.sh --camera gate1-in --secret S3CRET --plate ΙΚΗ4521 [--score 0.93]
#                         [--shape json|json-image|xml-image] [--image car.jpg]
#                         [--url http://127.0.0.1:8888] [--basic]
#
# json:       a recognition service's webhook body (application/json)
# json-image: the same JSON as the "json" field beside the picture as "upload" (multipart)
# xml-image:  an IP camera's ANPR event (EventNotificationAlert) with its detection picture
# The secret goes in an "Authorization: Token" header, or as HTTP Basic's password with --basic;
# never in the address.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
url=http://127.0.0.1:8888 camera= secret= plate= score=0.93 shape=json-image basic=0
image="$here/../tests/fixtures/camera/car-scene.jpg"
while [ $# -gt 0 ]; do
  case "$1" in
    --url) url=$2; shift 2 ;;
    --camera) camera=$2; shift 2 ;;
    --secret) secret=$2; shift 2 ;;
    --plate) plate=$2; shift 2 ;;
    --score) score=$2; shift 2 ;;
    --shape) shape=$2; shift 2 ;;
    --image) image=$2; shift 2 ;;
    --basic) basic=1; shift ;;
    *) echo "camera-sim: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$camera" ] && [ -n "$secret" ] && [ -n "$plate" ] || {
  echo "camera-sim: --camera, --secret and --plate are needed" >&2; exit 2; }

now=$(date -u +%Y-%m-%dT%H:%M:%S.%6NZ)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The secret reaches curl through a file, so it shows in no process list either.
if [ "$basic" = 1 ]; then
  printf 'user = "camera:%s"\n' "$secret" > "$work/auth"
else
  printf 'header = "Authorization: Token %s"\n' "$secret" > "$work/auth"
fi
cat > "$work/read.json" <<JSON
{"hook": {"target": "$url/\$/camera/$camera", "id": "$camera", "event": "recognition"},
 "data": {"camera_id": "$camera", "timestamp": "$now",
          "results": [{"plate": "$plate", "score": $score, "candidates": [{"plate": "$plate"}], "direction": ""}]}}
JSON
confidence=$(awk -v s="$score" 'BEGIN { printf "%d", s * 100 }')
cat > "$work/anpr.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<EventNotificationAlert version="2.0" xmlns="http://www.isapi.org/ver20/XMLSchema">
<dateTime>$now</dateTime><activePostCount>1</activePostCount><eventType>ANPR</eventType>
<eventState>active</eventState><eventDescription>ANPR</eventDescription><channelName>$camera</channelName>
<ANPR><licensePlate>$plate</licensePlate><direction>forward</direction><confidenceLevel>$confidence</confidenceLevel>
<pictureInfoList><pictureInfo><fileName>detectionPicture.jpg</fileName><type>detectionPicture</type></pictureInfo></pictureInfoList>
</ANPR></EventNotificationAlert>
XML
target="$url/\$/camera/$camera"
case "$shape" in
  json) curl -sS -K "$work/auth" -H 'Content-Type: application/json' --data-binary "@$work/read.json" "$target" ;;
  json-image) curl -sS -K "$work/auth" -F "json=<$work/read.json" -F "upload=@$image;type=image/jpeg" "$target" ;;
  xml-image) curl -sS -K "$work/auth" -F "anpr.xml=@$work/anpr.xml;type=application/xml" \
               -F "detectionPicture.jpg=@$image;type=image/jpeg;filename=detectionPicture.jpg" "$target" ;;
  *) echo "camera-sim: --shape is json, json-image or xml-image" >&2; exit 2 ;;
esac
echo
