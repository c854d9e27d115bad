// SPDX-License-Identifier: GPL-3.0-or-later
#include "Examples.h"

namespace qn {
namespace {

// Indented with blanks and tabs mixed, as hand-edited files often are.
constexpr std::string_view kGlossary = R"json({
	"glossary": {
		"title": "Bookbinding terms",
		"letter": {
			"heading": "K",
			"entries": {
			    "kettle stitch": {
			        "id": "bb-kettle-stitch",
			        "partOfSpeech": "noun",
			        "sense": {
			        	"definition": "The knot linking each section to the one before it, at head and tail.",
			        	"usage": {
			        		"example": "Pull every kettle stitch snug before you add the next signature.",
			        		"register": "trade",
			        		"seeAlso": ["signature", "sewing frame", "tapes", "endband"]
			        	}
			        }
			    }
			}
		}
	}
})json";

constexpr std::string_view kMenu =
    R"json({"menu": {"venue": "Harbour Lane Cafe", "section": "Lunch", "served": "11:30 to 14:30", "dishes": [{"name": "Leek and potato soup", "price": "4.50"}, {"name": "Roast pepper flatbread", "price": "7.20"}, {"name": "Apple crumble", "price": "3.80"}]}})json";

constexpr std::string_view kWidget = R"json({
  "widget": {
    "kind": "gauge",
    "name": "outdoorTemperature",
    "title": "Outdoor temperature",
    "refreshSeconds": 60,
    "frame": {
      "left": 24,
      "top": 16,
      "width": 320,
      "height": 180
    },
    "source": {
      "station": "Birchwood Allotments",
      "sensor": "t-north-2",
      "field": "airTemp"
    },
    "scale": {
      "minimum": -30,
      "maximum": 45,
      "unit": "degrees Celsius",
      "majorTicks": 15,
      "minorTicks": 5
    },
    "needle": {
      "color": "#c0392b",
      "thickness": 3
    },
    "label": {
      "size": 14,
      "align": "center"
    }
  }
})json";

constexpr std::string_view kWebApp = R"json({
  "webApp": {
    "name": "Greenway Library Portal",
    "version": "4.2.1",
    "contextPath": "/portal",
    "servlets": [
      {
        "name": "catalogue",
        "handler": "org.greenway.portal.CatalogueServlet",
        "loadOnStartup": 1,
        "async": true,
        "params": {
          "indexDirectory": "/var/lib/greenway/index",
          "resultsPerPage": 25,
          "maxResults": 2000,
          "defaultSort": "relevance",
          "showCoverImages": true,
          "coverCacheDays": 30,
          "facets": {
            "format": true,
            "language": true,
            "year": true,
            "branch": true
          }
        }
      },
      {
        "name": "loans",
        "handler": "org.greenway.portal.LoanServlet",
        "loadOnStartup": 2,
        "async": false,
        "params": {
          "database": "jdbc:postgresql://db.greenway.local:5432/circulation",
          "poolSize": 12,
          "renewalLimit": 3,
          "loanDays": 21,
          "overdueGraceDays": 2,
          "allowHolds": true,
          "notify": {
            "email": true,
            "sms": false,
            "sender": "loans@greenway-library.org",
            "reminderDaysBefore": 3
          }
        }
      },
      {
        "name": "accounts",
        "handler": "org.greenway.portal.AccountServlet",
        "loadOnStartup": 3,
        "async": false,
        "params": {
          "sessionMinutes": 30,
          "passwordMinLength": 10,
          "lockAfterFailures": 5,
          "lockMinutes": 15,
          "rememberMe": true,
          "cookie": {
            "name": "gw_session",
            "secure": true,
            "httpOnly": true,
            "sameSite": "Lax"
          }
        }
      },
      {
        "name": "events",
        "handler": "org.greenway.portal.EventServlet",
        "loadOnStartup": 4,
        "async": true,
        "params": {
          "calendarFeed": "/data/events.ics",
          "daysAhead": 60,
          "maxPerPage": 10,
          "allowBooking": true,
          "waitingList": true,
          "categories": {
            "children": "Story time and crafts",
            "adults": "Talks and workshops",
            "digital": "Computer help sessions"
          }
        }
      },
      {
        "name": "admin",
        "handler": "org.greenway.portal.AdminServlet",
        "loadOnStartup": 5,
        "async": false,
        "params": {
          "requiredRole": "librarian",
          "auditLog": "/var/log/greenway/admin.log",
          "auditRetentionDays": 365,
          "exportFormats": {
            "csv": true,
            "marc": true,
            "json": false
          },
          "maintenanceBanner": ""
        }
      }
    ],
    "mappings": {
      "catalogue": "/search/*",
      "loans": "/loans/*",
      "accounts": "/account/*",
      "events": "/events/*",
      "admin": "/admin/*"
    },
    "filters": {
      "compression": {
        "enabled": true,
        "minBytes": 1024,
        "mimeTypes": "text/html,text/css,application/json"
      },
      "rateLimit": {
        "enabled": true,
        "requestsPerMinute": 120,
        "burst": 40
      }
    },
    "errorPages": {
      "404": "/errors/not-found.html",
      "500": "/errors/server.html"
    },
    "taglib": {
      "uri": "urn:greenway:portal-tags",
      "location": "/WEB-INF/tags/portal.tld"
    }
  }
})json";

constexpr std::string_view kMenu2 =
    R"json({"menu": {"id": "playback", "label": "Playback", "items": [
  {"id": "playPause", "label": "Play / Pause", "shortcut": "Space"},
  {"id": "stop", "label": "Stop", "shortcut": "S"},
  null,
  {"id": "skipBack", "label": "Back 10 seconds", "shortcut": "Left"},
  {"id": "skipForward", "label": "Forward 30 seconds", "shortcut": "Right"},
  {"id": "goTo", "label": "Go to time..."},
  null,
  {"id": "speedDown", "label": "Slower", "shortcut": "["},
  {"id": "speedNormal", "label": "Normal speed"},
  {"id": "speedUp", "label": "Faster", "shortcut": "]"},
  null,
  {"id": "repeatOne", "label": "Repeat track", "checkable": "yes"},
  {"id": "shuffle", "label": "Shuffle", "checkable": "yes"},
  null,
  {"id": "audioTrack", "label": "Audio track", "submenu": "tracks"},
  {"id": "subtitles", "label": "Subtitles", "submenu": "subtitleTracks"},
  null,
  {"id": "sleepTimer", "label": "Sleep timer..."}
]}})json";

constexpr std::string_view kMeasurement = R"json({
  "module": "Tessaly.dll",
  "vendor": "Vintora Instruments",
  "configVersion": 7,
  "savedBy": "bench-station-3",
  "project": {
    "name": "Footbridge load test",
    "site": "Millbrook Canal, span 2",
    "client": "Millbrook District Council",
    "reference": "MB-2024-017",
    "engineer": "A. Castellanos",
    "notes": "SG1 and SG2 bonded at midspan on the downstream girder; beam thermocouple under the deck plate."
  },
  "device": {
    "serialNumber": "TSY-40871-B",
    "firmware": "3.14.2",
    "channels": 8,
    "sampleRateHz": 2000,
    "resolutionBits": 24,
    "simulate": false,
    "autoZeroOnStart": true
  },
  "acquisition": {
    "blockSize": 4096,
    "bufferBlocks": 16,
    "triggerChannel": 0,
    "triggerLevelMv": 1250,
    "pretriggerSamples": 512,
    "continuous": true,
    "stopOnOverload": true,
    "timeoutMs": 5000
  },
  "channels": [
    {
      "index": 0,
      "name": "Strain gauge SG1",
      "type": "bridge",
      "enabled": true,
      "gain": 128,
      "excitationMv": 5000,
      "filterHz": 500,
      "table": "strain",
      "unit": "microstrain",
      "lowLimit": -2500,
      "highLimit": 2500
    },
    {
      "index": 1,
      "name": "Strain gauge SG2",
      "type": "bridge",
      "enabled": true,
      "gain": 128,
      "excitationMv": 5000,
      "filterHz": 500,
      "table": "strain",
      "unit": "microstrain",
      "lowLimit": -2500,
      "highLimit": 2500
    },
    {
      "index": 2,
      "name": "Beam temperature",
      "type": "thermocouple",
      "enabled": true,
      "gain": 32,
      "excitationMv": 0,
      "filterHz": 10,
      "table": "temperature",
      "unit": "degC",
      "lowLimit": -40,
      "highLimit": 120
    },
    {
      "index": 3,
      "name": "Air temperature",
      "type": "thermocouple",
      "enabled": true,
      "gain": 32,
      "excitationMv": 0,
      "filterHz": 10,
      "table": "temperature",
      "unit": "degC",
      "lowLimit": -40,
      "highLimit": 120
    },
    {
      "index": 4,
      "name": "Supply voltage",
      "type": "voltage",
      "enabled": true,
      "gain": 1,
      "excitationMv": 0,
      "filterHz": 50,
      "table": "voltage",
      "unit": "V",
      "lowLimit": 0,
      "highLimit": 10
    },
    {
      "index": 5,
      "name": "Reference voltage",
      "type": "voltage",
      "enabled": true,
      "gain": 1,
      "excitationMv": 0,
      "filterHz": 50,
      "table": "voltage",
      "unit": "V",
      "lowLimit": 0,
      "highLimit": 10
    },
    {
      "index": 6,
      "name": "Spare 1",
      "type": "voltage",
      "enabled": false,
      "gain": 1,
      "excitationMv": 0,
      "filterHz": 50,
      "table": "voltage",
      "unit": "V",
      "lowLimit": 0,
      "highLimit": 10
    },
    {
      "index": 7,
      "name": "Spare 2",
      "type": "voltage",
      "enabled": false,
      "gain": 1,
      "excitationMv": 0,
      "filterHz": 50,
      "table": "voltage",
      "unit": "V",
      "lowLimit": 0,
      "highLimit": 10
    }
  ],
  "calibration": {
    "date": "2024-03-18",
    "operator": "M. Okafor",
    "interpolation": "linear",
    "extrapolate": false,
    "columns": [
      "reading",
      "corrected",
      "uncertainty"
    ],
    "tables": {
      "strain": [
        [-2000.0, -1989.348, 0.1],
        [-1750.0, -1741.644, 0.094],
        [-1500.0, -1493.675, 0.087],
        [-1250.0, -1245.444, 0.081],
        [-1000.0, -996.952, 0.075],
        [-750.0, -748.197, 0.069],
        [-500.0, -499.173, 0.062],
        [-250.0, -249.893, 0.056],
        [0.0, -0.35, 0.05],
        [250.0, 249.458, 0.056],
        [500.0, 499.524, 0.062],
        [750.0, 749.851, 0.069],
        [1000.0, 1000.45, 0.075],
        [1250.0, 1251.306, 0.081],
        [1500.0, 1502.425, 0.087],
        [1750.0, 1753.806, 0.094],
        [2000.0, 2005.45, 0.1]
      ],
      "temperature": [
        [-40.0, -40.1419, 0.22],
        [-30.0, -30.2315, 0.2],
        [-20.0, -20.2974, 0.18],
        [-10.0, -10.343, 0.16],
        [0.0, -0.366, 0.14],
        [10.0, 9.6334, 0.12],
        [20.0, 19.654, 0.1],
        [30.0, 29.6968, 0.12],
        [40.0, 39.762, 0.14],
        [50.0, 49.8491, 0.16],
        [60.0, 59.9574, 0.18],
        [70.0, 70.0886, 0.2],
        [80.0, 80.2423, 0.22],
        [90.0, 90.4178, 0.24],
        [100.0, 100.614, 0.26],
        [110.0, 110.833, 0.28],
        [120.0, 121.074, 0.3]
      ],
      "voltage": [
        [0.0, 0.0023, 0.001],
        [0.5, 0.5019, 0.001],
        [1.0, 1.0016, 0.001],
        [1.5, 1.5016, 0.001],
        [2.0, 2.0004, 0.001],
        [2.5, 2.5002, 0.002],
        [3.0, 2.9998, 0.002],
        [3.5, 3.4996, 0.002],
        [4.0, 3.9983, 0.002],
        [4.5, 4.4981, 0.002],
        [5.0, 4.9981, 0.002],
        [5.5, 5.4977, 0.002],
        [6.0, 5.9977, 0.002],
        [6.5, 6.4962, 0.002],
        [7.0, 6.9962, 0.002],
        [7.5, 7.4958, 0.003],
        [8.0, 7.9958, 0.003]
      ]
    }
  },
  "logging": {
    "enabled": true,
    "directory": "D:\\Measurements\\Beam test",
    "filePrefix": "beam_",
    "splitMinutes": 60,
    "writeHeader": true,
    "decimalPlaces": 4
  },
  "alarms": {
    "overloadPercent": 95,
    "beepOnAlarm": false,
    "stopAfterAlarms": 3
  },
  "display": {
    "refreshMs": 200,
    "chartSeconds": 30,
    "showGrid": true,
    "showLegend": true,
    "lineWidth": 1,
    "numericPanel": true,
    "colors": {
      "SG1": "#1f77b4",
      "SG2": "#ff7f0e",
      "beam": "#2ca02c",
      "air": "#9467bd"
    }
  },
  "export": {
    "format": "csv",
    "separator": ";",
    "decimalComma": true,
    "includeRaw": false,
    "includeCorrected": true,
    "timeColumn": "elapsed",
    "openFolderAfterExport": true
  },
  "triggers": [
    {
      "name": "Load step",
      "channel": 0,
      "edge": "rising",
      "levelMicrostrain": 150,
      "holdoffMs": 250,
      "enabled": true
    },
    {
      "name": "Overheat",
      "channel": 2,
      "edge": "rising",
      "levelDegC": 60,
      "holdoffMs": 1000,
      "enabled": true
    },
    {
      "name": "Supply dip",
      "channel": 4,
      "edge": "falling",
      "levelMv": 4500,
      "holdoffMs": 100,
      "enabled": false
    }
  ],
  "storage": {
    "keepDays": 90,
    "compressAfterDays": 7,
    "minFreeMegabytes": 2048,
    "warnWhenLow": true
  },
  "remote": {
    "enabled": false,
    "port": 50211,
    "allowWrite": false,
    "allowedHosts": [
      "10.0.4.21",
      "10.0.4.22"
    ]
  },
  "testSequence": [
    {
      "step": 1,
      "name": "Settle",
      "holdSeconds": 120,
      "loadN": 0,
      "record": false
    },
    {
      "step": 2,
      "name": "Preload",
      "holdSeconds": 60,
      "loadN": 500,
      "record": true
    },
    {
      "step": 3,
      "name": "Working load",
      "holdSeconds": 300,
      "loadN": 2500,
      "record": true
    },
    {
      "step": 4,
      "name": "Proof load",
      "holdSeconds": 120,
      "loadN": 3750,
      "record": true
    },
    {
      "step": 5,
      "name": "Unload",
      "holdSeconds": 180,
      "loadN": 0,
      "record": true
    }
  ],
  "calibrationHistory": [
    {
      "date": "2023-03-21",
      "operator": "M. Okafor",
      "certificate": "VIN-CAL-23-0412",
      "passed": true
    },
    {
      "date": "2023-09-14",
      "operator": "J. Lindqvist",
      "certificate": "VIN-CAL-23-1187",
      "passed": true
    },
    {
      "date": "2024-03-18",
      "operator": "M. Okafor",
      "certificate": "VIN-CAL-24-0356",
      "passed": true
    }
  ]
}
)json";

// Seven long lines: what a web service sends, lightly broken up.
constexpr std::string_view kQueryResult =
    R"json({"request":{"endpoint":"/v2/search/clips","query":"harbour","orientation":"landscape","minQuality":"HD","sort":"popular","locale":"en-GB"},"status":"ok","elapsedMs":84,"results":[
{"id":"cw-5839201","title":"Fishing boats leaving the harbour at dawn","description":"Slow pan across the outer harbour as the first boats head out under a pink sky.","author":{"name":"Ines Duarte","handle":"inesduarte","profile":"https://clipwell.example/@inesduarte"},"license":{"kind":"standard","label":"Standard licence"},"tags":["harbour","boats","dawn","sea"],"location":{"place":"Peniche","country":"Portugal"},"media":{"durationSeconds":24,"frameRate":25,"poster":"https://media.clipwell.example/cw-5839201/poster.jpg","renditions":[{"quality":"UHD","width":3840,"height":2160,"sizeBytes":146400000,"url":"https://media.clipwell.example/cw-5839201/uhd.mp4","codec":{"video":"h265","audioChannels":2,"container":"mp4"}},{"quality":"HD","width":1920,"height":1080,"sizeBytes":45600000,"url":"https://media.clipwell.example/cw-5839201/hd.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}},{"quality":"Preview","width":640,"height":360,"sizeBytes":4320000,"url":"https://media.clipwell.example/cw-5839201/preview.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}}]},"stats":{"views":18240,"downloads":492,"likes":611},"published":"2024-04-11T06:02:00Z"},
{"id":"cw-5839377","title":"Tide coming in over the harbour steps","description":"Timelapse of the tide rising over worn stone steps, gulls crossing the frame.","author":{"name":"Tomas Berg","handle":"tberg","profile":"https://clipwell.example/@tberg"},"license":{"kind":"standard","label":"Standard licence"},"tags":["harbour","tide","timelapse","stone"],"location":{"place":"Staithes","country":"United Kingdom"},"media":{"durationSeconds":31,"frameRate":25,"poster":"https://media.clipwell.example/cw-5839377/poster.jpg","renditions":[{"quality":"UHD","width":3840,"height":2160,"sizeBytes":189100000,"url":"https://media.clipwell.example/cw-5839377/uhd.mp4","codec":{"video":"h265","audioChannels":2,"container":"mp4"}},{"quality":"HD","width":1920,"height":1080,"sizeBytes":58900000,"url":"https://media.clipwell.example/cw-5839377/hd.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}},{"quality":"Preview","width":640,"height":360,"sizeBytes":5580000,"url":"https://media.clipwell.example/cw-5839377/preview.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}}]},"stats":{"views":9530,"downloads":257,"likes":288},"published":"2024-04-19T17:45:00Z"},
{"id":"cw-5840014","title":"Crane loading containers at night","description":"Container crane working under floodlights; shot from the quay with a long lens.","author":{"name":"Amara Nwosu","handle":"amaranwosu","profile":"https://clipwell.example/@amaranwosu"},"license":{"kind":"editorial","label":"Editorial use only"},"tags":["harbour","port","night","cargo"],"location":{"place":"Antwerp","country":"Belgium"},"media":{"durationSeconds":42,"frameRate":25,"poster":"https://media.clipwell.example/cw-5840014/poster.jpg","renditions":[{"quality":"UHD","width":3840,"height":2160,"sizeBytes":256200000,"url":"https://media.clipwell.example/cw-5840014/uhd.mp4","codec":{"video":"h265","audioChannels":2,"container":"mp4"}},{"quality":"HD","width":1920,"height":1080,"sizeBytes":79800000,"url":"https://media.clipwell.example/cw-5840014/hd.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}},{"quality":"Preview","width":640,"height":360,"sizeBytes":7560000,"url":"https://media.clipwell.example/cw-5840014/preview.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}}]},"stats":{"views":27115,"downloads":732,"likes":902},"published":"2024-05-02T21:30:00Z"},
{"id":"cw-5840256","title":"Harbour seals on the breakwater","description":"Three seals resting on the breakwater rocks while a ferry passes behind them.","author":{"name":"Kaito Mori","handle":"kaitomori","profile":"https://clipwell.example/@kaitomori"},"license":{"kind":"standard","label":"Standard licence"},"tags":["harbour","seals","wildlife","ferry"],"location":{"place":"Helgoland","country":"Germany"},"media":{"durationSeconds":19,"frameRate":25,"poster":"https://media.clipwell.example/cw-5840256/poster.jpg","renditions":[{"quality":"UHD","width":3840,"height":2160,"sizeBytes":115900000,"url":"https://media.clipwell.example/cw-5840256/uhd.mp4","codec":{"video":"h265","audioChannels":2,"container":"mp4"}},{"quality":"HD","width":1920,"height":1080,"sizeBytes":36100000,"url":"https://media.clipwell.example/cw-5840256/hd.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}},{"quality":"Preview","width":640,"height":360,"sizeBytes":3420000,"url":"https://media.clipwell.example/cw-5840256/preview.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}}]},"stats":{"views":40388,"downloads":1091,"likes":1730},"published":"2024-05-09T10:12:00Z"},
{"id":"cw-5841108","title":"Aerial view of a small fishing harbour","description":"Drone flight rising over moored boats and the lighthouse at the harbour mouth.","author":{"name":"Lucia Ferrante","handle":"luciaferrante","profile":"https://clipwell.example/@luciaferrante"},"license":{"kind":"standard","label":"Standard licence"},"tags":["harbour","aerial","drone","lighthouse"],"location":{"place":"Camogli","country":"Italy"},"media":{"durationSeconds":36,"frameRate":25,"poster":"https://media.clipwell.example/cw-5841108/poster.jpg","renditions":[{"quality":"UHD","width":3840,"height":2160,"sizeBytes":219600000,"url":"https://media.clipwell.example/cw-5841108/uhd.mp4","codec":{"video":"h265","audioChannels":2,"container":"mp4"}},{"quality":"HD","width":1920,"height":1080,"sizeBytes":68400000,"url":"https://media.clipwell.example/cw-5841108/hd.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}},{"quality":"Preview","width":640,"height":360,"sizeBytes":6480000,"url":"https://media.clipwell.example/cw-5841108/preview.mp4","codec":{"video":"h264","audioChannels":2,"container":"mp4"}}]},"stats":{"views":15902,"downloads":429,"likes":547},"published":"2024-05-14T08:40:00Z"}
],"paging":{"page":1,"perPage":5,"totalResults":1284,"totalPages":257,"next":"/v2/search/clips?query=harbour&page=2"},"rateLimit":{"limit":5000,"remaining":4981,"resetsAt":"2024-05-20T00:00:00Z"}})json";

// Time stamps in microseconds, which need more than 32 bits.
constexpr std::string_view kBookmarks =
    R"json({"kind":"root","id":1,"position":0,"title":"","created":1696156013005231,"changed":1703183388915556,"icon":null,"children":[{"kind":"folder","id":2,"position":0,"title":"Bookmarks menu","created":1696159613010462,"changed":1699277325629136,"icon":null,"children":[{"kind":"folder","id":3,"position":0,"title":"Recipes","created":1696163213015693,"changed":1697200089885097,"icon":null,"children":[{"kind":"link","id":4,"position":0,"title":"Sourdough starter, day by day","url":"https://bread.example.net/starter-diary","created":1696422417233044,"changed":1696423329233044,"visited":1696854417306355,"keyword":null,"tags":"baking,bread"},{"kind":"link","id":5,"position":1,"title":"Lentil and spinach dal","url":"https://recipes.example.net/lentil-spinach-dal","created":1696681621450395,"changed":1696682533450395,"visited":1697113621523706,"keyword":null,"tags":"dinner"},{"kind":"link","id":6,"position":2,"title":"Plum traybake for a crowd","url":"https://recipes.example.net/plum-traybake","created":1696940825667746,"changed":1696941737667746,"visited":null,"keyword":null,"tags":null},{"kind":"link","id":7,"position":3,"title":"Cups to grams conversion chart","url":"https://bread.example.net/weights","created":1697200029885097,"changed":1697200941885097,"visited":1697632029958408,"keyword":"grams","tags":null}]},{"kind":"folder","id":8,"position":1,"title":"Lisbon trip, October","created":1697203629890328,"changed":1698499711977083,"icon":null,"children":[{"kind":"link","id":9,"position":0,"title":"Train timetable Lisbon - Sintra","url":"https://www.cp.pt/","created":1697462834107679,"changed":1697463746107679,"visited":1697894834180990,"keyword":"cp","tags":null},{"kind":"link","id":10,"position":1,"title":"Tram 28 route map","url":"https://www.carris.pt/","created":1697722038325030,"changed":1697722950325030,"visited":1698154038398341,"keyword":null,"tags":"transport"},{"kind":"link","id":11,"position":2,"title":"Guesthouse booking confirmation","url":"https://stay.example.org/bookings/LX-20931","created":1697981242542381,"changed":1697982154542381,"visited":null,"keyword":null,"tags":null},{"kind":"separator","id":12,"position":3,"created":1697981243542381,"changed":null},{"kind":"link","id":13,"position":4,"title":"National Tile Museum","url":"https://en.wikipedia.org/wiki/National_Azulejo_Museum","created":1698240447759732,"changed":1698241359759732,"visited":1698672447833043,"keyword":null,"tags":"museums"},{"kind":"link","id":14,"position":5,"title":"Market hall opening hours","url":"https://food.example.com/lisbon/market-hall","created":1698499651977083,"changed":1698500563977083,"visited":1698931652050394,"keyword":null,"tags":null}]},{"kind":"separator","id":15,"position":2,"created":1698499652977083,"changed":null},{"kind":"link","id":16,"position":3,"title":"Weather forecast, Leeds","url":"https://weather.example.com/forecast/leeds","created":1698758857194434,"changed":1698759769194434,"visited":1699190857267745,"keyword":"wx","tags":null},{"kind":"link","id":17,"position":4,"title":"OpenStreetMap","url":"https://www.openstreetmap.org/","created":1699018061411785,"changed":1699018973411785,"visited":1699450061485096,"keyword":"map","tags":null},{"kind":"link","id":18,"position":5,"title":"Bus times, route 19","url":"https://transit.example.com/routes/19","created":1699277265629136,"changed":1699278177629136,"visited":1699709265702447,"keyword":null,"tags":"transport"}]},{"kind":"folder","id":19,"position":1,"title":"Bookmarks toolbar","created":1699280865634367,"changed":1701617363595757,"icon":null,"children":[{"kind":"link","id":20,"position":0,"title":"Webmail","url":"https://mail.example.com/","created":1699540069851718,"changed":1699540981851718,"visited":1699972069925029,"keyword":"mail","tags":null},{"kind":"link","id":21,"position":1,"title":"Calendar","url":"https://calendar.example.com/","created":1699799274069069,"changed":1699800186069069,"visited":1700231274142380,"keyword":null,"tags":null},{"kind":"link","id":22,"position":2,"title":"C++ reference","url":"https://en.cppreference.com/w/","created":1700058478286420,"changed":1700059390286420,"visited":1700490478359731,"keyword":"cpp","tags":"work,reference"},{"kind":"link","id":23,"position":3,"title":"JSON text format (RFC 8259)","url":"https://www.rfc-editor.org/rfc/rfc8259","created":1700317682503771,"changed":1700318594503771,"visited":1700749682577082,"keyword":null,"tags":"work,reference"},{"kind":"folder","id":24,"position":4,"title":"Reading","created":1700321282509002,"changed":1701617363595757,"icon":null,"children":[{"kind":"link","id":25,"position":0,"title":"Project Gutenberg","url":"https://www.gutenberg.org/","created":1700580486726353,"changed":1700581398726353,"visited":1701012486799664,"keyword":null,"tags":null},{"kind":"link","id":26,"position":1,"title":"Standard Ebooks","url":"https://standardebooks.org/","created":1700839690943704,"changed":1700840602943704,"visited":1701271691017015,"keyword":null,"tags":"books"},{"kind":"link","id":27,"position":2,"title":"Lighthouse - Wikipedia","url":"https://en.wikipedia.org/wiki/Lighthouse","created":1701098895161055,"changed":1701099807161055,"visited":null,"keyword":null,"tags":null},{"kind":"link","id":28,"position":3,"title":"Book club: November title","url":"https://library.example.org/bookclub/november","created":1701358099378406,"changed":1701359011378406,"visited":1701790099451717,"keyword":null,"tags":"books"},{"kind":"link","id":29,"position":4,"title":"Poetry archive","url":"https://poetry.example.org/archive","created":1701617303595757,"changed":1701618215595757,"visited":1702049303669068,"keyword":null,"tags":null}]}]},{"kind":"folder","id":30,"position":2,"title":"Other bookmarks","created":1701620903600988,"changed":1703179788910325,"icon":null,"children":[{"kind":"folder","id":31,"position":0,"title":"Garden","created":1701624503606219,"changed":1702402176258272,"icon":null,"children":[{"kind":"link","id":32,"position":0,"title":"When to sow broad beans","url":"https://garden.example.org/sowing/broad-beans","created":1701883707823570,"changed":1701884619823570,"visited":1702315707896881,"keyword":null,"tags":"garden,vegetables"},{"kind":"link","id":33,"position":1,"title":"Companion planting table","url":"https://garden.example.org/companion-planting","created":1702142912040921,"changed":1702143824040921,"visited":1702574912114232,"keyword":null,"tags":null},{"kind":"link","id":34,"position":2,"title":"Allotment society newsletter","url":"https://allotments.example.org/newsletter/2023-11","created":1702402116258272,"changed":1702403028258272,"visited":null,"keyword":null,"tags":null}]},{"kind":"link","id":35,"position":1,"title":"Bicycle repair: adjusting rim brakes","url":"https://cycling.example.com/repair/rim-brakes","created":1702661320475623,"changed":1702662232475623,"visited":1703093320548934,"keyword":null,"tags":"bike"},{"kind":"link","id":36,"position":2,"title":"Tax return deadlines","url":"https://gov.example.org/tax/deadlines","created":1702920524692974,"changed":1702921436692974,"visited":1703352524766285,"keyword":"tax","tags":null},{"kind":"link","id":37,"position":3,"title":"Photo backup instructions","url":"https://help.example.com/photos/backup","created":1703179728910325,"changed":1703180640910325,"visited":null,"keyword":null,"tags":null}]},{"kind":"folder","id":38,"position":3,"title":"Mobile bookmarks","created":1703183328915556,"changed":1703183388915556,"icon":null,"children":[]}]})json";

constexpr std::string_view kParlato = R"json({
    "configVersion": 12,
    "language": "pl",
    "firstRun": false,
    "accounts": [
        {
            "id": "acc-1",
            "enabled": true,
            "protocol": "xmpp",
            "displayName": "Łukasz Wiśniewski",
            "user": "lukasz.w@chat.example.org",
            "server": "chat.example.org",
            "port": 5222,
            "useTls": true,
            "autoConnect": true,
            "resource": "laptop",
            "priority": 10
        },
        {
            "id": "acc-2",
            "enabled": true,
            "protocol": "irc",
            "displayName": "lukasz_w",
            "user": "lukasz_w",
            "server": "irc.example.net",
            "port": 6697,
            "useTls": true,
            "autoConnect": false,
            "channels": [
                "#astronomia",
                "#krakow-biegacze"
            ],
            "priority": 0
        },
        {
            "id": "acc-3",
            "enabled": false,
            "protocol": "matrix",
            "displayName": "Łukasz (praca)",
            "user": "@lwisniewski:work.example.com",
            "server": "work.example.com",
            "port": 443,
            "useTls": true,
            "autoConnect": false,
            "resource": "",
            "priority": 5
        }
    ],
    "status": {
        "onStartup": "lastUsed",
        "awayAfterMinutes": 10,
        "extendedAwayAfterMinutes": 45,
        "returnToOnlineOnActivity": true,
        "messages": {
            "away": "Zaraz wracam",
            "busy": "Na spotkaniu – odpiszę później",
            "offline": "Do jutra!"
        }
    },
    "window": {
        "left": 1180,
        "top": 96,
        "width": 420,
        "height": 860,
        "maximized": false,
        "alwaysOnTop": false,
        "minimizeToTray": true,
        "startMinimized": false,
        "opacity": 0.95
    },
    "contactList": {
        "showOffline": false,
        "showAvatars": true,
        "avatarSize": 32,
        "sortBy": "status",
        "groupByAccount": false,
        "showStatusMessages": true,
        "compact": false
    },
    "chat": {
        "font": "Noto Sans",
        "fontSize": 10,
        "zoom": 1.25,
        "showTimestamps": true,
        "timestampFormat": "HH:mm",
        "enterSends": true,
        "spellCheck": true,
        "spellCheckLanguages": [
            "pl_PL",
            "en_GB"
        ],
        "emoji": "native",
        "linkPreviews": false,
        "inlineImages": true,
        "maxInlineImageKB": 2048,
        "typingNotifications": true,
        "readReceipts": false,
        "groupMessagesWithinSeconds": 120
    },
    "history": {
        "enabled": true,
        "directory": "C:\\Users\\Łukasz\\AppData\\Roaming\\Parlato\\history",
        "keepDays": 0,
        "loadOnOpen": 50,
        "searchIndex": true,
        "encrypt": true
    },
    "notifications": {
        "enabled": true,
        "onMessage": true,
        "onMention": true,
        "onContactOnline": false,
        "onFileOffer": true,
        "showPreview": false,
        "durationSeconds": 6,
        "doNotDisturb": {
            "enabled": true,
            "from": "22:30",
            "to": "07:00",
            "allowMentions": true
        }
    },
    "sounds": {
        "enabled": true,
        "volume": 0.6,
        "device": "Głośniki (USB)",
        "message": "sounds/plink.wav",
        "mention": "sounds/ding-ding.wav",
        "contactOnline": "",
        "fileReceived": "sounds/whoosh.wav",
        "muteWhenBusy": true
    },
    "fileTransfer": {
        "downloadDirectory": "C:\\Users\\Łukasz\\Pobrane\\Parlato",
        "askWhereToSave": false,
        "autoAcceptFromContacts": false,
        "maxSizeMB": 500,
        "portRangeStart": 28010,
        "portRangeEnd": 28020,
        "useProxy": false
    },
    "privacy": {
        "sendTypingNotifications": true,
        "shareIdleTime": false,
        "blockUnknownSenders": true,
        "otr": {
            "enabled": true,
            "requireEncryption": false,
            "showFingerprintOnFirstChat": true
        }
    },
    "network": {
        "proxy": {
            "kind": "none",
            "host": "",
            "port": 0,
            "user": ""
        },
        "reconnectSeconds": 30,
        "keepAliveSeconds": 60,
        "ipv6": true
    },
    "quickReplies": [
        "Już jadę!",
        "Zadzwonię za 5 minut",
        "Dziękuję 🙂",
        "À bientôt",
        "会議中です"
    ],
    "updates": {
        "check": true,
        "channel": "stable",
        "lastCheck": "2024-05-17T08:12:44Z",
        "skippedVersion": "3.9.1"
    },
    "shortcuts": {
        "showWindow": "Ctrl+Alt+P",
        "nextUnread": "Ctrl+Tab",
        "search": "Ctrl+F",
        "toggleMute": "Ctrl+M",
        "closeChat": "Ctrl+W",
        "pushToTalk": "F8"
    },
    "plugins": {
        "spellcheck": true,
        "screenshot": true,
        "translate": false,
        "weather": false
    }
}
)json";

constexpr std::string_view kParlatoButtons = R"json({
    "buttonsVersion": 3,
    "theme": "light",
    "toolbars": {
        "main": {
            "position": "top",
            "iconSize": 24,
            "showCaptions": true,
            "locked": false
        },
        "status": {
            "position": "bottom",
            "iconSize": 16,
            "showCaptions": false,
            "locked": true
        }
    },
    "buttons": [
        {
            "id": "call",
            "caption": "Call",
            "hint": "Start a voice call with the selected contact",
            "visible": true,
            "enabled": true,
            "order": 1,
            "icon": {
                "file": "icons/phone.svg",
                "size": 24
            },
            "action": {
                "kind": "command",
                "command": "call.start",
                "confirm": false,
                "arguments": {
                    "video": false,
                    "account": "default",
                    "ringSeconds": 45
                }
            },
            "shortcut": {
                "key": "F5",
                "ctrl": false,
                "alt": false,
                "shift": false,
                "global": false
            },
            "placement": {
                "toolbar": "main",
                "row": 0,
                "column": 0,
                "showCaption": true
            }
        },
        {
            "id": "video",
            "caption": "Video",
            "hint": "Start a video call with the selected contact",
            "visible": true,
            "enabled": true,
            "order": 2,
            "icon": {
                "file": "icons/camera.svg",
                "size": 24
            },
            "action": {
                "kind": "command",
                "command": "call.start",
                "confirm": false,
                "arguments": {
                    "video": true,
                    "account": "default",
                    "ringSeconds": 45,
                    "camera": "default"
                }
            },
            "shortcut": {
                "key": "F6",
                "ctrl": false,
                "alt": false,
                "shift": false,
                "global": false
            },
            "placement": {
                "toolbar": "main",
                "row": 0,
                "column": 1,
                "showCaption": true
            }
        },
        {
            "id": "hangUp",
            "caption": "Hang up",
            "hint": "End the current call",
            "visible": true,
            "enabled": true,
            "order": 3,
            "icon": {
                "file": "icons/phone-down.svg",
                "size": 24
            },
            "action": {
                "kind": "command",
                "command": "call.end",
                "confirm": false,
                "arguments": {
                    "all": false
                }
            },
            "shortcut": {
                "key": "Escape",
                "ctrl": true,
                "alt": false,
                "shift": false,
                "global": false
            },
            "placement": {
                "toolbar": "main",
                "row": 0,
                "column": 2,
                "showCaption": true
            }
        },
        {
            "id": "mute",
            "caption": "Mute",
            "hint": "Turn your microphone off",
            "visible": true,
            "enabled": true,
            "order": 4,
            "icon": {
                "file": "icons/mic.svg",
                "size": 24
            },
            "action": {
                "kind": "command",
                "command": "audio.toggleMute",
                "confirm": false,
                "arguments": {
                    "device": "default"
                }
            },
            "shortcut": {
                "key": "M",
                "ctrl": true,
                "alt": false,
                "shift": false,
                "global": false
            },
            "placement": {
                "toolbar": "main",
                "row": 0,
                "column": 3,
                "showCaption": true
            },
            "toggle": {
                "checked": false,
                "checkedCaption": "Unmute",
                "checkedHint": "Turn your microphone back on",
                "checkedIcon": "icons/mic-off.svg"
            }
        },
        {
            "id": "pushToTalk",
            "caption": "Talk",
            "hint": "Hold to speak while muted",
            "visible": true,
            "enabled": true,
            "order": 5,
            "icon": {
                "file": "icons/talk.svg",
                "size": 24
            },
            "action": {
                "kind": "command",
                "command": "audio.pushToTalk",
                "confirm": false,
                "arguments": {
                    "releaseDelayMs": 300,
                    "beep": true
                }
            },
            "shortcut": {
                "key": "F8",
                "ctrl": false,
                "alt": false,
                "shift": false,
                "global": true
            },
            "placement": {
                "toolbar": "main",
                "row": 0,
                "column": 4,
                "showCaption": true
            }
        },
        {
            "id": "shareScreen",
            "caption": "Share",
            "hint": "Share your screen or one window",
            "visible": true,
            "enabled": true,
            "order": 6,
            "icon": {
                "file": "icons/screen.svg",
                "size": 24
            },
            "action": {
                "kind": "command",
                "command": "call.shareScreen",
                "confirm": false,
                "arguments": {
                    "askWhich": true,
                    "frameRate": 15,
                    "includeAudio": false
                }
            },
            "shortcut": {
                "key": "S",
                "ctrl": true,
                "alt": false,
                "shift": true,
                "global": false
            },
            "placement": {
                "toolbar": "main",
                "row": 0,
                "column": 5,
                "showCaption": true
            },
            "toggle": {
                "checked": false,
                "checkedCaption": "Stop sharing",
                "checkedHint": "Stop sharing your screen",
                "checkedIcon": "icons/screen-off.svg"
            }
        },
        {
            "id": "sendFile",
            "caption": "Send file",
            "hint": "Send a file to the selected contact",
            "visible": true,
            "enabled": true,
            "order": 7,
            "icon": {
                "file": "icons/paperclip.svg",
                "size": 24
            },
            "action": {
                "kind": "command",
                "command": "file.send",
                "confirm": false,
                "arguments": {
                    "multiple": true,
                    "maxSizeMB": 500,
                    "compressImages": false
                }
            },
            "shortcut": {
                "key": "O",
                "ctrl": true,
                "alt": false,
                "shift": false,
                "global": false
            },
            "placement": {
                "toolbar": "main",
                "row": 0,
                "column": 6,
                "showCaption": true
            }
        },
        {
            "id": "record",
            "caption": "Record",
            "hint": "Record this call to the history folder",
            "visible": true,
            "enabled": true,
            "order": 8,
            "icon": {
                "file": "icons/record.svg",
                "size": 24
            },
            "action": {
                "kind": "command",
                "command": "call.record",
                "confirm": true,
                "arguments": {
                    "format": "ogg",
                    "bitrateKbps": 64,
                    "announce": true
                }
            },
            "shortcut": {
                "key": "R",
                "ctrl": true,
                "alt": true,
                "shift": false,
                "global": false
            },
            "placement": {
                "toolbar": "main",
                "row": 0,
                "column": 7,
                "showCaption": true
            },
            "toggle": {
                "checked": false,
                "checkedCaption": "Stop",
                "checkedHint": "Stop recording",
                "checkedIcon": "icons/record-stop.svg"
            }
        },
        {
            "id": "status",
            "caption": "Status",
            "hint": "Change your status for all accounts",
            "visible": true,
            "enabled": true,
            "order": 9,
            "icon": {
                "file": "icons/status.svg",
                "size": 24
            },
            "action": {
                "kind": "command",
                "command": "status.menu",
                "confirm": false,
                "arguments": {
                    "accounts": "all",
                    "showMessages": true
                }
            },
            "shortcut": {
                "key": "S",
                "ctrl": false,
                "alt": true,
                "shift": false,
                "global": false
            },
            "placement": {
                "toolbar": "status",
                "row": 0,
                "column": 0,
                "showCaption": false
            }
        }
    ]
})json";

constexpr TExample kExamples[] = {
    {"Specto: \"glossary\"", kGlossary},
    {"Specto: \"menu\"", kMenu},
    {"Specto: \"widget\"", kWidget},
    {"Specto: \"web-app\"", kWebApp},
    {"Specto: \"menu\" 2", kMenu2},
    {"Vintora / Tessaly.dll configuration", kMeasurement},
    {"Clipwell - query result", kQueryResult},
    {"Palemoon (~FireFox) bookmarks", kBookmarks},
    {"Parlato configuration", kParlato},
    {"Parlato configuration - buttons", kParlatoButtons},
};

} // namespace

std::span<const TExample> Examples() noexcept {
    return kExamples;
}

} // namespace qn
