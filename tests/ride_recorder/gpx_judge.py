#!/usr/bin/python3
"""Reference figures of a GPX file, read by gpxpy (Debian's python3-gpxpy), not by the app.

The file's segments are split further where a receiver lost its rider: a step of more than
500 m, or a silence of more than 60 s ending more than 200 m away. Within the pieces:
distance (gpxpy's length_2d), climb (gpxpy's smoothed uphill, over the points that have an
elevation: gpxpy would read a missing one as 0 m), the positions' top speed (the fastest straight
line between a point and the first one at least 3 s later, by gpxpy's distances and times) and
gpxpy's own moving top speed, which leaves out the fastest 5 % of steps. Prints them as one JSON
object.
"""
import json
import sys

import gpxpy
import gpxpy.geo
import gpxpy.gpx


def pieces(segment):
    piece = []
    for point in segment.points:
        if piece:
            last = piece[-1]
            metres = last.distance_2d(point) or 0.0
            seconds = (point.time - last.time).total_seconds() if point.time and last.time else 0
            if metres > 500.0 or (seconds > 60.0 and metres > 200.0):
                yield piece
                piece = []
        piece.append(point)
    if piece:
        yield piece


def uphill(points):
    elevations = [p.elevation for p in points if p.elevation is not None]
    return gpxpy.geo.calculate_uphill_downhill(elevations)[0]


def positions_top_speed(points):
    top = 0.0
    j = 0
    for i, a in enumerate(points):
        if a.time is None:
            continue
        j = max(j, i + 1)
        while j < len(points) and (points[j].time is None or
                                   (points[j].time - a.time).total_seconds() < 3.0):
            j += 1
        if j == len(points):
            break
        seconds = (points[j].time - a.time).total_seconds()
        top = max(top, (a.distance_2d(points[j]) or 0.0) / seconds)
    return top


def main(path):
    with open(path, encoding="utf-8") as f:
        gpx = gpxpy.parse(f)
    judged = gpxpy.gpx.GPX()
    track = gpxpy.gpx.GPXTrack()
    judged.tracks.append(track)
    for source in gpx.tracks:
        for segment in source.segments:
            for piece in pieces(segment):
                track.segments.append(gpxpy.gpx.GPXTrackSegment(piece))
    moving = judged.get_moving_data()
    print(json.dumps({
        "pieces": len(track.segments),
        "distance_m": sum(s.length_2d() for s in track.segments),
        "uphill_m": sum(uphill(s.points) for s in track.segments),
        "positions_top_mps": max((positions_top_speed(s.points) for s in track.segments),
                                 default=0.0),
        "moving_max_mps": moving.max_speed if moving else 0.0,
    }))


if __name__ == "__main__":
    main(sys.argv[1])
