// The title and instructions screen shown before play.
#pragma once

int ShowTitle();
