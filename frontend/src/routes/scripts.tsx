import { createFileRoute } from '@tanstack/react-router';
import { ScriptsPage } from '../scripts/ScriptsPage';

export const Route = createFileRoute('/scripts')({ component: ScriptsPage });
