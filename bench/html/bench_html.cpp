// Parsing a large page and taking its links: our flat parser against libxml2's
// HTML parser, both streaming (SAX callbacks, no tree) and building a tree that
// a walk then searches. Every side counts the links (a, area, frame, iframe)
// and the forms it resolved.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>

#include <cstring>
#include <random>
#include <string>

#include "web/uhtmlparscore.h"

namespace {

// Both parsers resolve every link against this address, so a relative href such as
// "../topics/12.html" counts only once it has been joined to it; libxml2 also gets it as the
// document's URL.
const char kPageUrl[] = "https://news.example.com/world/index.html";

// A news-site-shaped page: head with styles and scripts, navigation lists,
// articles with inline links, images, tables, forms, svg icons, comments and
// entities; about 5 MB.
std::string MakePage(size_t targetSize) {
  // A fixed seed gives the same sequence on every run, so all benchmarks and all runs parse
  // byte-identical pages.
  std::mt19937 rng(20261213);
  // Uses the remainder of the raw draw, so pick(n) yields 0 to n-1.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // Holds 24 words, the count that sentence() passes to pick(); a word added here stays unused
  // until that 24 changes. Several words carry non-ASCII letters, so the page is genuine UTF-8,
  // matching the encoding both parsers are told.
  static const char* words[] = {"the",     "council", "agreed",  "on",    "a",         "new",
                                "budget",  "for",     "schools", "while", "markets",   "rose",
                                "sharply", "after",   "weeks",   "of",    "uncertain", "talks",
                                "Zürich",  "café",    "résumé",  "and",   "with",      "report"};
  // Joins n words with single spaces and no trailing space; n of 0 gives an empty string.
  auto sentence = [&](size_t n) {
    std::string s;
    for (size_t k = 0; k < n; ++k) {
      if (k) s += ' ';
      s += words[pick(24)];
    }
    return s;
  };
  std::string p;
  // The loop below stops only after passing targetSize, and the footer follows, so the page ends
  // past the target; the extra room takes that overshoot.
  p.reserve(targetSize + 100000);
  // The head includes a script body containing "<" and "&&" and a conditional comment wrapping a
  // script tag; parsers have to pass over these without reading tags or links from them.
  p += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       "<title>World news &amp; analysis &#8211; Example News</title>\n"
       "<link rel=\"stylesheet\" href=\"/static/css/main.3f2a.css\">\n"
       "<link rel=\"icon\" href=\"/favicon.ico\">\n"
       "<style>\n@import url(\"/static/css/fonts.css\");\nbody{margin:0;font:16px/1.4 sans-serif}"
       "\n.hero{background:url('/img/hero.jpg') no-repeat}\n.nav li{display:inline-block}\n"
       "</style>\n<script>window.dataLayer=window.dataLayer||[];function gtag(){dataLayer.push("
       "arguments)}gtag('js',new Date());if(a<b&&c>d){x=1}</script>\n"
       "<script src=\"/static/js/app.91bc.js\" async></script>\n"
       "<!--[if lt IE 9]><script src=\"/static/js/html5shiv.js\"></script><![endif]-->\n"
       "</head>\n<body class=\"page page--section\" id=\"top\">\n";
  int article = 0;
  // The size is checked only between whole blocks. Each block is a header, 20 articles, a table, a
  // form and an iframe, so with 5 << 20 = 5,242,880 bytes asked for, the page stops within one
  // block past that.
  while (p.size() < targetSize) {
    p += "<header class=\"site-header\"><nav class=\"nav main-nav\" aria-label=\"Main\"><ul>\n";
    for (int k = 0; k < 12; ++k)
      p += "  <li class=\"nav__item\"><a class=\"nav__link\" href=\"/section/" +
           std::to_string(pick(40)) + "/\">" + sentence(1) + "</a></li>\n";
    p += "</ul></nav>\n<svg class=\"icon\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
         "<path d=\"M3 6h18v2H3zm0 5h18v2H3zm0 5h18v2H3z\"/><text x=\"2\" y=\"20\">menu</text>"
         "</svg></header>\n<main id=\"content\" role=\"main\">\n";
    // `article` keeps counting across blocks, so every story id and image path stays unique over
    // the page.
    for (int a = 0; a < 20; ++a, ++article) {
      p += "<article class=\"story story--" + std::to_string(pick(3)) + "\" id=\"story-" +
           std::to_string(article) + "\" data-id=\"" + std::to_string(rng()) + "\">\n";
      p += "  <h2 class=\"story__title\"><a href=\"/world/2026/12/" + std::to_string(article) +
           "/story-" + std::to_string(pick(100000)) + ".html?ref=hp&amp;src=list\">" + sentence(8) +
           "</a></h2>\n";
      p += "  <figure><picture><source srcset=\"/img/" + std::to_string(article) +
           "-640.webp\" type=\"image/webp\"><img src=\"/img/" + std::to_string(article) +
           "-640.jpg\" alt=\"" + sentence(4) +
           "\" width=\"640\" height=\"360\" loading=\"lazy\">"
           "</picture><figcaption>" +
           sentence(6) + " &copy; Agency</figcaption></figure>\n";
      // When pick(4) is 0, one time in four, the paragraph link is absolute to another host;
      // otherwise it is a relative path that must be resolved.
      for (int q = 0; q < 4; ++q) {
        p += "  <p>" + sentence(18) + " <a href=\"" +
             (pick(4) == 0
                  ? std::string("https://other.example.org/page/") + std::to_string(pick(5000))
                  : std::string("../topics/") + std::to_string(pick(300)) + ".html") +
             "\" rel=\"noopener\">" + sentence(3) + "</a> " + sentence(14) +
             " &ndash; &quot;quoted&quot; &#8220;text&#8221;.</p>\n";
      }
      p += "  <!-- story footer -->\n  <footer class=\"story__meta\"><time datetime=\"2026-12-"
           "13T10:00:00Z\">13 Dec</time> <span class=\"byline\">By " +
           sentence(2) + "</span></footer>\n</article>\n";
    }
    p += "<table class=\"scores\"><tbody>\n";
    // Each row adds a fragment-only link, which still counts as a link once it is resolved against
    // the page address.
    for (int r = 0; r < 8; ++r)
      p += "<tr><td>" + sentence(2) + "</td><td>" + std::to_string(pick(100)) +
           "</td><td><a href=\"#story-" + std::to_string(pick(article + 1)) +
           "\">more</a></td></tr>\n";
    // Each block adds one form with an action and one iframe with a src, so both sides' form and
    // link counts rise with each block.
    p += "</tbody></table>\n<form class=\"search\" action=\"/search\" method=\"get\">"
         "<input type=\"text\" name=\"q\" placeholder=\"Search\"><button type=\"submit\">Go"
         "</button></form>\n<iframe src=\"https://video.example.net/embed/" +
         std::to_string(pick(10000)) +
         "\" width=\"560\" height=\"315\"></iframe>\n"
         "<pre class=\"code\">line one\nline two &lt;b&gt;\n</pre>\n</main>\n";
  }
  p += "<footer class=\"site-footer\"><p>&copy; 2026 Example News</p></footer>\n"
       "</body>\n</html>\n";
  return p;
}

// The page is built once, on the first call, outside any timed loop, and shared by every benchmark
// that follows.
const std::string& Page() {
  static const std::string page = MakePage(5 << 20);
  return page;
}

void BM_Morvane_ParseAndExtractLinks(benchmark::State& state) {
  const std::string& page = Page();
  size_t links = 0;
  size_t forms = 0;
  for (auto _ : state) {
    // A new parser each round, so Elements holds only this page's elements and not those of
    // earlier rounds.
    TMyHtmlParserCore parser;
    parser.Html = page;
    parser.Parse();
    parser.ExtractLinks(kPageUrl);
    // Reset each round, so the counters report one page's links rather than a sum over rounds.
    links = forms = 0;
    for (const auto& e : parser.Elements) {
      links += e->IsLink;
      // A form counts only when ExtractLinks left it a non-empty URL, the same rule libxml2's side
      // applies by resolving the action.
      forms += e->TagId == kHtmlIdForm && !e->LinkUrl().empty();
    }
    benchmark::DoNotOptimize(links);
  }
  state.counters["links"] = static_cast<double>(links);
  state.counters["forms"] = static_cast<double>(forms);
  // The product is formed in size_t before the cast.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Morvane_ParseAndExtractLinks)->Unit(benchmark::kMillisecond);

void BM_Morvane_ParseOnly(benchmark::State& state) {
  const std::string& page = Page();
  size_t elements = 0;
  for (auto _ : state) {
    TMyHtmlParserCore parser;
    parser.Html = page;
    parser.Parse();
    elements = parser.Elements.size();
    benchmark::DoNotOptimize(elements);
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Morvane_ParseOnly)->Unit(benchmark::kMillisecond);

struct TLinkCount {
  size_t links = 0;
  size_t forms = 0;
};

// The attribute that carries the link of an element, or nullptr.
const char* LinkAttribute(const xmlChar* name) {
  // Pairs each linking tag with the attribute that holds its address; names match without regard
  // to case, since HTML tags may be written in any case.
  static const char* kinds[][2] = {
      {"a", "href"}, {"area", "href"}, {"frame", "src"}, {"iframe", "src"}, {"form", "action"}};
  for (const auto& kind : kinds)
    if (xmlStrcasecmp(name, BAD_CAST kind[0]) == 0) return kind[1];
  return nullptr;
}

void CountResolved(const xmlChar* name, const xmlChar* value, TLinkCount& count) {
  // xmlBuildURI returns a newly allocated string, or null when it cannot join the two, so only
  // values it could resolve are counted.
  xmlChar* resolved = xmlBuildURI(value, BAD_CAST kPageUrl);
  if (resolved) {
    if (xmlStrcasecmp(name, BAD_CAST "form") == 0)
      ++count.forms;
    else
      ++count.links;
  }
  xmlFree(resolved);
}

// Walks along siblings in a loop and recurses into children, so the stack depth follows the page's
// nesting and not its length.
void CollectLinks(xmlNodePtr node, TLinkCount& count) {
  for (xmlNodePtr n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (const char* attr = LinkAttribute(n->name)) {
      xmlChar* value = xmlGetProp(n, BAD_CAST attr);
      if (value) CountResolved(n->name, value, count);
      xmlFree(value);
    }
    // Children are searched for every element, link or not, since links sit inside lists, headings
    // and paragraphs.
    CollectLinks(n->children, count);
  }
}

// RECOVER keeps parsing through malformed markup; NOERROR and NOWARNING keep libxml2 from printing
// reports during timed rounds; NONET stops it from fetching anything over the network.
constexpr int kLibxml2Options =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

void BM_Libxml2_ParseAndCollectLinks(benchmark::State& state) {
  const std::string& page = Page();
  TLinkCount count;
  for (auto _ : state) {
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), kPageUrl, "UTF-8",
                                    kLibxml2Options);
    count = TLinkCount();
    CollectLinks(xmlDocGetRootElement(doc), count);
    xmlFreeDoc(doc);
    benchmark::DoNotOptimize(count);
  }
  state.counters["links"] = static_cast<double>(count.links);
  state.counters["forms"] = static_cast<double>(count.forms);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Libxml2_ParseAndCollectLinks)->Unit(benchmark::kMillisecond);

// Streaming: the parser calls back for each opening tag with its attributes and
// builds nothing.
void SaxStartElement(void* ctx, const xmlChar* name, const xmlChar** atts) {
  const char* attr = LinkAttribute(name);
  if (!attr || !atts) return;
  // atts is a flat array of name and value pairs ending in null; only the first matching attribute
  // is taken, and one written without a value is skipped.
  for (size_t k = 0; atts[k]; k += 2) {
    if (xmlStrcasecmp(atts[k], BAD_CAST attr) != 0) continue;
    if (atts[k + 1]) CountResolved(name, atts[k + 1], *static_cast<TLinkCount*>(ctx));
    break;
  }
}

TLinkCount SaxCollectLinks(const std::string& page, bool withLinks) {
  TLinkCount count;
  htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
  // The context owns its handler: overwrite it rather than replace it.
  std::memset(ctxt->sax, 0, sizeof(*ctxt->sax));
  ctxt->sax->initialized = 1;
  if (withLinks) ctxt->sax->startElement = SaxStartElement;
  // Passed as ctx to each callback; it points at the local count, which lives until the read
  // returns.
  ctxt->userData = &count;
  htmlDocPtr doc = htmlCtxtReadMemory(ctxt, page.data(), static_cast<int>(page.size()), kPageUrl,
                                      "UTF-8", kLibxml2Options);
  // A document is freed here if one came back despite the emptied handler.
  if (doc) xmlFreeDoc(doc);
  htmlFreeParserCtxt(ctxt);
  return count;
}

void BM_Libxml2Sax_ParseAndCollectLinks(benchmark::State& state) {
  const std::string& page = Page();
  TLinkCount count;
  for (auto _ : state) {
    count = SaxCollectLinks(page, true);
    benchmark::DoNotOptimize(count);
  }
  state.counters["links"] = static_cast<double>(count.links);
  state.counters["forms"] = static_cast<double>(count.forms);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Libxml2Sax_ParseAndCollectLinks)->Unit(benchmark::kMillisecond);

void BM_Libxml2Sax_ParseOnly(benchmark::State& state) {
  const std::string& page = Page();
  // The returned counts are kept so the call cannot be dropped; the gap to the SAX links benchmark
  // is the cost of the callback and the resolving.
  for (auto _ : state) benchmark::DoNotOptimize(SaxCollectLinks(page, false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Libxml2Sax_ParseOnly)->Unit(benchmark::kMillisecond);

// The tree is built and freed with no walk, so the gap to BM_Libxml2_ParseAndCollectLinks is the
// cost of the search and the resolving.
void BM_Libxml2_ParseOnly(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) {
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), kPageUrl, "UTF-8",
                                    kLibxml2Options);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Libxml2_ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
