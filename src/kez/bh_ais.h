#pragma once
// AI services: AI modules, routing, obstacle avoidance and waypoints.

// Stamped into the route nodes a search visits; the frame timer resets it
// every frame.
extern int RouteSearchNumber;
