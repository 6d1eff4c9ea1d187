// Rule files for the whole-road tests: the text XML of WindowRules.ini that a test writes into the
// center's configuration folder. A rule matches one window class and carries one caption-button
// trigger; the built-in template switches several buttons on by default, and every rule made
// here switches those off but the ones it names, so the new faces in a title bar are known.
#pragma once

#include <string>
#include <vector>

namespace zqtest {

// One caption-button agent of a rule: its name in the template, on or off, and extra parameter
// elements ("<param name=...>...</param>") appended to its parameters.
struct TRuleAgent {
  std::string Name;
  bool Enabled = true;
  std::string ExtraParams;
};

// The template's caption-button agents that are on by default.
inline const std::vector<std::string>& DefaultCaptionButtonAgents() {
  static const std::vector<std::string> names{"AltMinimize",   "StayOnTop",           "TransparentWindow",
                                              "MoveToMonitor", "ShowDisabledButtons", "RuleSettings"};
  return names;
}

inline std::string RuleAgentXml(const TRuleAgent& agent) {
  const std::string type = agent.Name == "ShowDisabledButtons" ? "SHOWDISABLEDBUTTONSAGENT" : "CAPTIONBUTTONAGENT";
  return "                  <agent name=\"" + agent.Name + "\" type=\"" + type +
         "\"><params><param name=\"Enabled\">" + (agent.Enabled ? "-1" : "0") +
         "</param><param name=\"native_element\">-1</param>" + agent.ExtraParams + "</params></agent>\n";
}

// A rule for the window class whose caption-button trigger shows the given agents; every default
// agent not among them is listed switched off. moreTriggers: further trigger elements of the rule.
inline std::string WindowRuleXml(const std::string& ruleName, const std::string& className,
                                 const std::vector<TRuleAgent>& agents, const std::string& moreTriggers = {}) {
  std::string agentsXml;
  const auto find = [&](const std::string& name) -> const TRuleAgent* {
    for (const auto& agent : agents)
      if (agent.Name == name) return &agent;
    return nullptr;
  };
  for (const auto& name : DefaultCaptionButtonAgents()) {
    const TRuleAgent* own = find(name);
    agentsXml += RuleAgentXml(own ? *own : TRuleAgent{name, false, {}});
  }
  for (const auto& agent : agents) {
    bool isDefault = false;
    for (const auto& name : DefaultCaptionButtonAgents()) isDefault |= name == agent.Name;
    if (!isDefault) agentsXml += RuleAgentXml(agent);
  }
  return R"(
      <window_rule name=")" + ruleName + R"(" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
        <conditions type="conditions">
          <content>
            <condition name="DefaultCondition" type="condition">
              <params><param name="Enabled">-1</param></params>
              <criterions>
                <content>
                  <criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION">
                    <params><param name="Enabled">-1</param><param name="criterion_text">)" + className + R"(</param></params>
                  </criterion>
                  <criterion name="WINDOWFILENAMECRITERION" type="WINDOWFILENAMECRITERION">
                    <params><param name="Enabled">0</param><param name="criterion_text"></param></params>
                  </criterion>
                </content>
              </criterions>
            </condition>
          </content>
        </conditions>
        <triggers>
          <content>
            <trigger name="CaptionButtons" type="CAPTIONBUTTONTRIGGER">
              <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
              <agents type="CAPTIONBUTTONAGENTS">
                <content>
)" + agentsXml + R"(                </content>
              </agents>
            </trigger>)" + moreTriggers + R"(
          </content>
        </triggers>
      </window_rule>)";
}

// The whole rules file around the rules (none: a file without rules).
inline std::string RulesFileXml(const std::vector<std::string>& rules) {
  std::string body;
  for (const auto& rule : rules) body += rule;
  return R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>)" + body + R"(
    </content>
  </window_rules>
</BL>
)";
}

}  // namespace zqtest
