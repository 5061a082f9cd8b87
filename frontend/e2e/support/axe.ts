// axe-core run inside the page under test, with the WCAG 2.1 A and AA rules; a finding of serious
// or critical impact comes back as one readable line per element.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { expect, type Page } from '@playwright/test';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const wcagTags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

export interface AxeOptions {
  /** Leave colour contrast out: the default dark look keeps its own colours. */
  skipContrast?: boolean;
}

interface Finding {
  id: string;
  impact: string | null;
  help: string;
  nodes: { target: unknown[]; failureSummary?: string }[];
}

/** The serious and critical findings on the page as it stands, one line per element. */
export async function seriousViolations(page: Page, { skipContrast = false }: AxeOptions = {}): Promise<string[]> {
  // What a person reads is the page at rest: nothing loading, every fade and colour change run to its end.
  await expect(page.locator('[aria-busy="true"]')).toHaveCount(0);
  await page.evaluate(() => {
    for (const animation of document.getAnimations()) {
      if (animation.effect?.getTiming().iterations === Infinity) continue;
      try {
        animation.finish();
      } catch {
        // one that cannot be finished (a paused or reversed run) is measured as it stands
      }
    }
  });
  // Evaluated through the browser's debugging channel, so the page's script policy does not apply.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const findings = await page.evaluate(
    ([tags, skip]) => {
      const axe = (window as unknown as { axe: { run(context: Document, options: object): Promise<unknown> } }).axe;
      return axe.run(document, {
        runOnly: { type: 'tag', values: tags },
        rules: skip ? { 'color-contrast': { enabled: false } } : {},
        resultTypes: ['violations'],
      }) as Promise<{ violations: Finding[] }>;
    },
    [wcagTags, skipContrast] as const,
  );
  return findings.violations
    .filter((finding) => finding.impact === 'serious' || finding.impact === 'critical')
    .flatMap((finding) =>
      finding.nodes.map(
        (node) =>
          `${finding.id} (${finding.impact}) ${JSON.stringify(node.target)}: ${node.failureSummary ?? finding.help}`,
      ),
    );
}
