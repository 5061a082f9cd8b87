import { createFileRoute } from '@tanstack/react-router';
import { AppReleasesPage } from '../app-releases/AppReleasesPage';

export const Route = createFileRoute('/app-releases')({ component: AppReleasesPage });
